#pragma once
// The file manager: files read and written through handles, file status,
// directory listings, directories and the working directory.
//
// Paths are host paths, relative ones resolving in the working directory
// (the "memory stick", startup.h). The memory stick's root is also reached
// as "ms0:/": "ms0:/ROMS/game.bin" names ROMS/game.bin in the memory stick
// directory. The standard library knows nothing of "ms0:", so a path that
// may begin with it goes through plat_io_host_path before it is opened with
// fopen.
//
// Errors are negative: 0x80010000 + the host's error number, e.g.
// PLAT_IO_ERR_NOT_FOUND for a missing file.

#include "core/types.h"

constexpr int PLAT_IO_ERR_NOT_FOUND = (int)0x80010002;
constexpr int PLAT_IO_ERR_BAD_HANDLE = (int)0x80010009;
constexpr int PLAT_IO_ERR_EXISTS = (int)0x80010011;
constexpr int PLAT_IO_ERR_NOT_READY = (int)0x80010013;  // device not ready (after a resume)
constexpr int PLAT_IO_ERR_NAME_TOO_LONG = (int)0x80010024;

// Open flags.
constexpr int PLAT_O_RDONLY = 0x0001;
constexpr int PLAT_O_WRONLY = 0x0002;
constexpr int PLAT_O_RDWR = 0x0003;
constexpr int PLAT_O_APPEND = 0x0100;
constexpr int PLAT_O_CREAT = 0x0200;
constexpr int PLAT_O_TRUNC = 0x0400;

constexpr int PLAT_SEEK_SET = 0;
constexpr int PLAT_SEEK_CUR = 1;
constexpr int PLAT_SEEK_END = 2;

// Attribute bits of a file status and of a directory entry.
constexpr u32 PLAT_IO_ATTR_DIR = 0x10;
constexpr u32 PLAT_IO_ATTR_FILE = 0x20;

// Returns a handle (>= 0) or an error; mode is the new file's permission
// bits (e.g. 0777) with PLAT_O_CREAT.
int plat_io_open(const char *path, int flags, int mode);
int plat_io_read(int fd, void *buf, u32 size);         // bytes read, 0 at the end
int plat_io_write(int fd, const void *buf, u32 size);  // bytes written
s64 plat_io_lseek(int fd, s64 offset, int whence);     // the new position
int plat_io_close(int fd);
// Makes what was written to the file at path, or the entries of the
// directory at path, reach the storage (fsync): 0 or an error.
int plat_io_sync(const char *path);

struct PlatIoStat {
    u32 attr;  // PLAT_IO_ATTR_DIR, PLAT_IO_ATTR_FILE, or 0 for anything else
    s64 size;
};
// Status of a path (links followed): 0 or an error.
int plat_io_getstat(const char *path, PlatIoStat *stat);

struct PlatIoDirent {
    u32 attr;  // as PlatIoStat::attr
    s64 size;
    char name[256];
};
// A listing gives "." and ".." first, then the directory's other entries
// sorted by name. plat_io_dopen returns a handle (>= 0) or an error;
// plat_io_dread returns 1 per entry, 0 at the end, or an error.
int plat_io_dopen(const char *path);
int plat_io_dread(int dd, PlatIoDirent *entry);
int plat_io_dclose(int dd);

// Makes a directory; an existing one gives PLAT_IO_ERR_EXISTS.
int plat_io_mkdir(const char *path, int mode);
// The working directory as a host path (0, or an error when it does not
// fit in size bytes); and changing it.
int plat_io_getcwd(char *buf, int size);
int plat_io_chdir(const char *path);

// Writes path into out with "ms0:/" turned into the memory stick directory;
// any other path is copied unchanged. 0, or PLAT_IO_ERR_NAME_TOO_LONG.
int plat_io_host_path(const char *path, char *out, int size);
