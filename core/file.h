#pragma once
// The ROM file layer: one read-only handle, kesu_file, over a plain file, one
// entry of a ZIP archive or a CISO ("CSO") image of separately compressed
// 2048-byte blocks. The kind is chosen from the path's last three characters.
// Everything lives in the handle; main thread only.

#include <cstdio>

#include "core/types.h"

constexpr u32 KFILE_PLAIN = 0;
constexpr u32 KFILE_ZIP = 1;
constexpr u32 KFILE_CSO = 2;

struct kesu_file {
    void *file;   // plain and CSO: the stdio stream; ZIP: the zip_archive
    void *sub;    // ZIP: the zip_entry_stream; CSO: the cso_file; plain: NULL
    u32 size;     // uncompressed size in bytes; callers may reuse the field
    u32 kind;     // KFILE_*
};

// State of an open CSO image; allocated as one block followed by its
// block index of block_count + 1 entries (cso_index).
struct cso_file {
    u8 in_buf[4096];      // the compressed bytes of cached_block
    u8 block_buf[2048];   // one decoded block for reads inside a block
    u8 header[24];        // the file's header as read
    u64 file_pos;         // where the stdio stream stands
    u32 read_pos;         // image position of the next read
    s32 cached_block;     // block whose compressed bytes are in in_buf, -1 none
};

inline u32 *cso_index(cso_file *c) { return reinterpret_cast<u32 *>(c + 1); }

// NULL when the file cannot be opened or is not usable (a directory, an
// archive without an image entry, a damaged CSO header or index); the reason,
// where the layer knows one, goes to the log (the ZIP reader prints its own).
kesu_file *KesuFileOpen(const char *path);
// Bytes placed in buf: fewer at the end of the data or after a failure;
// -1 once a ZIP entry's data proved corrupt or unreadable.
int KesuFileRead(void *buf, u32 bytes, kesu_file *f);
// The new position (whence SEEK_SET, SEEK_CUR or SEEK_END), -1 on failure.
// A ZIP seek that must decompress far shows "Decompressing data..." first.
int KesuFileSeek(kesu_file *f, int offset, int whence);
// 0; -1 for NULL or a handle of unknown kind.
int KesuFileClose(kesu_file *f);
