#pragma once
// A small reader of ZIP archives: single-disk archives whose entries are
// stored (method 0) or deflated (method 8). It finds the end of central
// directory record, keeps a copy of the central directory, walks its entries
// in directory order and opens one entry as a sequential stream. Its error
// messages name the archive and go to the standard output.

#include <cstdio>

#include "core/bytes.h"
#include "core/types.h"

// One central directory entry, its fields in the directory's order.
struct zip_entry {
    u32 signature;
    u8 version_made;
    u8 host_system;
    u8 version_needed;
    u8 version_needed_system;
    u16 flags;
    u16 method;             // 0 stored, 8 deflated
    u16 time;
    u16 date;
    u32 crc32;              // not verified
    u32 compressed_size;
    u32 uncompressed_size;
    u16 name_length;
    u16 extra_length;
    u16 comment_length;
    u16 disk_number;
    u16 internal_attributes;
    u32 external_attributes;
    u32 local_header_offset;
    char *name;             // NUL-terminated; owned by the archive, replaced by the next entry
};

struct zip_archive {
    char *path;             // for messages and to reopen the file
    FILE *file;             // NULL once an entry stream took it over and was closed
    s32 size;               // file size in bytes
    u8 *ecd;                // the end record and every byte after it
    u32 ecd_length;
    u8 *cd;                 // the whole central directory
    u32 cd_pos;             // offset in cd of the next entry
    zip_entry entry;        // the entry last returned by zip_next_entry
    u32 ecd_signature;
    u16 disk_number;
    u16 cd_disk;
    u16 disk_entries;
    u16 total_entries;
    u32 cd_size;
    u32 cd_offset;
    u16 comment_length;
    const u8 *comment;      // into ecd, 22 bytes in
};

// Status of an entry stream (zip_stream_error).
constexpr int ZIP_STREAM_OK = 0;
constexpr int ZIP_STREAM_END = 1;       // every byte of the entry was delivered
constexpr int ZIP_STREAM_FILE_ERROR = -1;
constexpr int ZIP_STREAM_CORRUPT = -3;  // the compressed data do not decode to the entry

struct zip_entry_stream;

zip_archive *zip_open_archive(const char *path);
// The next directory entry, or NULL at the directory's end or for a damaged entry.
zip_entry *zip_next_entry(zip_archive *a);
// Opens e as a stream. The stream takes over the archive's stdio stream and
// closes it with itself; a->file is NULL afterwards (another stream of the
// same archive reopens the file).
zip_entry_stream *zip_open_entry_stream(zip_archive *a, zip_entry *e);
void zip_close_archive(zip_archive *a);

// Bytes delivered (0 at the end); -1 and nothing delivered after a file error
// or corrupt data.
int zip_stream_read(zip_entry_stream *s, void *buf, u32 len);
// The new position in uncompressed bytes, or -1 (SEEK_END, a target before 0
// or past the entry's end, an error state).
int zip_stream_seek(zip_entry_stream *s, int offset, int whence);
int zip_stream_tell(zip_entry_stream *s);
void zip_stream_rewind(zip_entry_stream *s);
int zip_stream_error(zip_entry_stream *s);  // the status; -2 for NULL
void zip_stream_close(zip_entry_stream *s);

inline u16 zip_read_u16(const u8 *p) { return le_get16(p); }
inline u32 zip_read_u32(const u8 *p) { return le_get32(p); }
