// ZIP archive reader: end record search, central directory walk and entry
// streams over stored or raw-deflated data.

#include "core/zip.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

namespace {

constexpr u32 ZIP_ECD_SIZE = 22;
constexpr u32 ZIP_ECD_MAX_TAIL = ZIP_ECD_SIZE + 65535;  // the record plus the longest comment
constexpr u32 ZIP_CD_ENTRY_SIZE = 46;
constexpr u32 ZIP_LOCAL_HEADER_SIZE = 30;
constexpr u32 ZIP_BUF_SIZE = 16384;

}  // namespace

struct zip_entry_stream {
    FILE *file;             // taken over from the archive; closed with the stream
    char *path;
    u8 *in_buf;             // ZIP_BUF_SIZE bytes of entry data
    z_stream z;             // next_in/avail_in: the unread part of in_buf
    bool stored;
    long start;             // file offset of the entry's data
    u32 compressed_size;    // bytes of entry data in the file
    u32 size;               // uncompressed size
    u32 in_left;            // entry data not yet read into in_buf
    u32 position;           // uncompressed bytes delivered since the start
    int status;
};

namespace {

bool has_zip_signature(const u8 *p, u8 third, u8 fourth)
{
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

void zip_free_archive(zip_archive *a)
{
    std::free(a->entry.name);
    std::free(a->cd);
    std::free(a->ecd);
    if (a->file) std::fclose(a->file);
    std::free(a->path);
    std::free(a);
}

// Prints "<path>: <text>" (when text is set), frees the archive, gives NULL.
zip_archive *zip_refuse(zip_archive *a, const char *path, const char *text)
{
    if (text) std::printf("%s: %s\n", path, text);
    zip_free_archive(a);
    return nullptr;
}

// Looks for the end record in the last c bytes, c growing from 1 KB up to
// the longest tail a record with its comment can have. On success ecd holds
// the record and every byte after it.
bool zip_find_ecd(zip_archive *a)
{
    const u32 size = u32(a->size);
    const u32 limit = std::min(size, ZIP_ECD_MAX_TAIL);
    u32 c = std::min(size, 1024u);
    for (;;) {
        u8 *buf = static_cast<u8 *>(std::malloc(c));
        if (!buf) return false;
        if (std::fseek(a->file, long(size - c), SEEK_SET) != 0 || std::fread(buf, 1, c, a->file) != c) {
            std::free(buf);
            return false;
        }
        for (s64 i = s64(c) - ZIP_ECD_SIZE; i >= 0; i--) {
            if (!has_zip_signature(buf + i, 5, 6)) continue;
            a->ecd_length = c - u32(i);
            a->ecd = static_cast<u8 *>(std::malloc(a->ecd_length));
            if (a->ecd) std::memcpy(a->ecd, buf + i, a->ecd_length);
            std::free(buf);
            return a->ecd != nullptr;
        }
        std::free(buf);
        if (c >= limit) return false;
        std::printf("Retry reading of zip ecd for %d bytes\n", int(std::min(2 * c, ZIP_ECD_MAX_TAIL)));
        c = std::min(2 * c, limit);
    }
}

// Reads one buffer of entry data, never past the entry's end. False when
// nothing more is there; a file that ends inside the entry is a file error.
bool zip_fill(zip_entry_stream *s)
{
    u32 want = std::min(ZIP_BUF_SIZE, s->in_left);
    if (want == 0) return false;
    size_t got = std::fread(s->in_buf, 1, want, s->file);
    if (got == 0) {
        s->status = ZIP_STREAM_FILE_ERROR;
        return false;
    }
    s->in_left -= u32(got);
    s->z.next_in = s->in_buf;
    s->z.avail_in = uInt(got);
    return true;
}

int zip_read_stored(zip_entry_stream *s, u8 *out, u32 len)
{
    u32 want = std::min(len, s->size - std::min(s->position, s->size));
    u32 got = 0;
    while (got < want) {
        if (s->z.avail_in == 0 && !zip_fill(s)) break;
        u32 n = std::min(want - got, u32(s->z.avail_in));
        std::memcpy(out + got, s->z.next_in, n);
        s->z.next_in += n;
        s->z.avail_in -= n;
        got += n;
    }
    s->position += got;
    if (s->position == s->size) s->status = ZIP_STREAM_END;
    return int(got);
}

// One inflate step into out: false once the stream ended, proved corrupt or
// ran out of data (status set), true while it may go on.
bool zip_inflate_step(zip_entry_stream *s, u8 *out, u32 len)
{
    if (s->z.avail_in == 0) {
        zip_fill(s);
        if (s->status != ZIP_STREAM_OK) return false;
    }
    s->z.next_out = out;
    s->z.avail_out = len;
    int r = inflate(&s->z, Z_NO_FLUSH);
    if (r == Z_OK) return true;
    if (r == Z_STREAM_END) {
        s->status = ZIP_STREAM_END;
        return false;
    }
    // Without input inflate makes no progress: fine while more is in the file.
    if (r == Z_BUF_ERROR && s->z.avail_in == 0 && s->in_left > 0) return true;
    s->status = ZIP_STREAM_CORRUPT;
    return false;
}

// Inflates up to the entry's size, never past it: the stream must end
// exactly there, and one that ends before or goes on after is corrupt.
int zip_read_deflated(zip_entry_stream *s, u8 *out, u32 len)
{
    const u32 want = std::min(len, s->size - std::min(s->position, s->size));
    u32 got = 0;
    while (got < want && zip_inflate_step(s, out + got, want - got)) got = want - s->z.avail_out;
    if (s->status == ZIP_STREAM_END) {
        got = want - s->z.avail_out;
        if (s->position + got != s->size) s->status = ZIP_STREAM_CORRUPT;
    }
    s->position += got;
    if (s->position == s->size && s->status == ZIP_STREAM_OK) {
        u8 beyond;
        while (zip_inflate_step(s, &beyond, 1) && s->z.avail_out == 1) {}
        if (s->status == ZIP_STREAM_OK) s->status = ZIP_STREAM_CORRUPT;  // data beyond the entry's size
    }
    return int(got);
}

// Positions the archive's file at the entry's data, after checking that the
// local header and the data lie before the central directory. The data
// offset, or -1 after a message (none for a failed reopen).
long zip_seek_entry_data(zip_archive *a, const zip_entry *e)
{
    if (!a->file) {
        a->file = std::fopen(a->path, "rb");
        if (!a->file) return -1;
    }
    u8 header[ZIP_LOCAL_HEADER_SIZE];
    if (e->local_header_offset > a->cd_offset || std::fseek(a->file, long(e->local_header_offset), SEEK_SET) != 0) {
        std::printf("%s: ERROR_CORRUPT: Seeking to header\n", a->path);
        return -1;
    }
    if (a->cd_offset - e->local_header_offset < ZIP_LOCAL_HEADER_SIZE ||
        std::fread(header, 1, sizeof header, a->file) != sizeof header) {
        std::printf("%s: ERROR_CORRUPT: Reading header\n", a->path);
        return -1;
    }
    u64 data = u64(e->local_header_offset) + ZIP_LOCAL_HEADER_SIZE + zip_read_u16(header + 26) + zip_read_u16(header + 28);
    if (data + e->compressed_size > a->cd_offset || std::fseek(a->file, long(data), SEEK_SET) != 0) {
        std::printf("%s: ERROR_CORRUPT: Seeking to compressed data\n", a->path);
        return -1;
    }
    return long(data);
}

void zip_free_stream(zip_entry_stream *s)
{
    inflateEnd(&s->z);
    std::free(s->in_buf);
    std::free(s->path);
    std::free(s);
}

}  // namespace

zip_archive *zip_open_archive(const char *path)
{
    zip_archive *a = static_cast<zip_archive *>(std::calloc(1, sizeof(zip_archive)));
    if (!a) return nullptr;
    a->file = std::fopen(path, "rb");
    if (!a->file) return zip_refuse(a, path, "ERROR_FILESYSTEM: Opening for reading");
    if (std::fseek(a->file, 0, SEEK_END) != 0) return zip_refuse(a, path, "ERROR_FILESYSTEM: Seeking to end");
    long size = std::ftell(a->file);
    // Offsets inside an archive are 32-bit; the reader keeps the size signed.
    if (size < 0 || size > INT_MAX) return zip_refuse(a, path, "ERROR_FILESYSTEM: Get file size");
    if (size == 0) return zip_refuse(a, path, "ERROR_CORRUPT: Empty file");
    a->size = s32(size);

    if (!zip_find_ecd(a)) return zip_refuse(a, path, "ERROR_CORRUPT: Reading ECD (end of central directory)");
    const u8 *r = a->ecd;
    a->ecd_signature = zip_read_u32(r);
    a->disk_number = zip_read_u16(r + 4);
    a->cd_disk = zip_read_u16(r + 6);
    a->disk_entries = zip_read_u16(r + 8);
    a->total_entries = zip_read_u16(r + 10);
    a->cd_size = zip_read_u32(r + 12);
    a->cd_offset = zip_read_u32(r + 16);
    a->comment_length = zip_read_u16(r + 20);
    a->comment = r + ZIP_ECD_SIZE;
    if (a->disk_number != a->cd_disk || a->disk_entries != a->total_entries || a->total_entries == 0)
        return zip_refuse(a, path, "ERROR_UNSUPPORTED: Cannot span disks");

    // The central directory lies before the end record.
    const u32 ecd_pos = u32(a->size) - a->ecd_length;
    if (a->cd_offset > ecd_pos || std::fseek(a->file, long(a->cd_offset), SEEK_SET) != 0)
        return zip_refuse(a, path, "ERROR_CORRUPT: Seeking to central directory");
    if (a->cd_size > ecd_pos - a->cd_offset)
        return zip_refuse(a, path, "ERROR_CORRUPT: Reading central directory");
    a->cd = static_cast<u8 *>(std::malloc(std::max(a->cd_size, 1u)));
    if (!a->cd) return zip_refuse(a, path, nullptr);
    if (std::fread(a->cd, 1, a->cd_size, a->file) != a->cd_size)
        return zip_refuse(a, path, "ERROR_CORRUPT: Reading central directory");

    a->entry.name = nullptr;
    a->cd_pos = 0;
    a->path = strdup(path);
    if (!a->path) return zip_refuse(a, path, nullptr);
    return a;
}

zip_entry *zip_next_entry(zip_archive *a)
{
    if (a->cd_pos >= a->cd_size) return nullptr;
    const u32 left = a->cd_size - a->cd_pos;
    const u8 *p = a->cd + a->cd_pos;
    if (left < ZIP_CD_ENTRY_SIZE || zip_read_u16(p + 28) > left - ZIP_CD_ENTRY_SIZE) {
        std::printf("%s: ERROR_CORRUPT: Invalid filename length in directory\n", a->path);
        return nullptr;
    }
    zip_entry &e = a->entry;
    e.signature = zip_read_u32(p);
    e.version_made = p[4];
    e.host_system = p[5];
    e.version_needed = p[6];
    e.version_needed_system = p[7];
    e.flags = zip_read_u16(p + 8);
    e.method = zip_read_u16(p + 10);
    e.time = zip_read_u16(p + 12);
    e.date = zip_read_u16(p + 14);
    e.crc32 = zip_read_u32(p + 16);
    e.compressed_size = zip_read_u32(p + 20);
    e.uncompressed_size = zip_read_u32(p + 24);
    e.name_length = zip_read_u16(p + 28);
    e.extra_length = zip_read_u16(p + 30);
    e.comment_length = zip_read_u16(p + 32);
    e.disk_number = zip_read_u16(p + 34);
    e.internal_attributes = zip_read_u16(p + 36);
    e.external_attributes = zip_read_u32(p + 38);
    e.local_header_offset = zip_read_u32(p + 42);

    std::free(e.name);
    e.name = static_cast<char *>(std::malloc(e.name_length + 1u));
    if (!e.name) return nullptr;
    std::memcpy(e.name, p + ZIP_CD_ENTRY_SIZE, e.name_length);
    e.name[e.name_length] = '\0';

    a->cd_pos += ZIP_CD_ENTRY_SIZE + e.name_length + e.extra_length + e.comment_length;
    return &e;
}

zip_entry_stream *zip_open_entry_stream(zip_archive *a, zip_entry *e)
{
    if (!a || !e) return nullptr;
    if (e->method == 0) {
        if (e->compressed_size != e->uncompressed_size) {
            std::printf("%s: ERROR_CORRUPT: Wrong uncompressed size in store compression\n", a->path);
            return nullptr;
        }
    } else if (e->method == 8) {
        const char *refusal = nullptr;
        if (e->version_needed > 20)
            refusal = "Version too new";
        else if (e->version_needed_system != 0)
            refusal = "OS not supported";
        else if (e->disk_number != a->disk_number)
            refusal = "Cannot span disks";
        if (refusal) {
            std::printf("%s: ERROR_UNSUPPORTED: %s\n", a->path, refusal);
            return nullptr;
        }
    } else {
        std::printf("%s: ERROR_UNSUPPORTED: Compression method unsupported\n", a->path);
        return nullptr;
    }

    long start = zip_seek_entry_data(a, e);
    if (start < 0) return nullptr;

    zip_entry_stream *s = static_cast<zip_entry_stream *>(std::calloc(1, sizeof(zip_entry_stream)));
    if (!s) return nullptr;
    if (inflateInit2(&s->z, -MAX_WBITS) != Z_OK) {
        std::free(s);
        return nullptr;
    }
    s->path = strdup(a->path);
    s->in_buf = static_cast<u8 *>(std::malloc(ZIP_BUF_SIZE));
    s->file = a->file;
    s->stored = e->method == 0;
    s->start = start;
    s->compressed_size = e->compressed_size;
    s->size = e->uncompressed_size;
    s->in_left = e->compressed_size;
    s->status = ZIP_STREAM_OK;
    if (!s->path || !s->in_buf) {
        zip_free_stream(s);
        return nullptr;
    }
    zip_fill(s);
    if (s->z.avail_in < 2) {
        zip_free_stream(s);
        return nullptr;
    }
    a->file = nullptr;  // the stream owns it now
    return s;
}

void zip_close_archive(zip_archive *a)
{
    if (a) zip_free_archive(a);
}

int zip_stream_read(zip_entry_stream *s, void *buf, u32 len)
{
    if (s->status < 0) return -1;
    if (s->status == ZIP_STREAM_END) return 0;
    // The count is an int, and so is every position.
    len = std::min(len, u32(INT_MAX) - s->position);
    u8 *out = static_cast<u8 *>(buf);
    int got = s->stored ? zip_read_stored(s, out, len) : zip_read_deflated(s, out, len);
    // A read that ran into corrupt data or a file error says so: the bytes
    // it delivered cannot be trusted as the entry's.
    return s->status < 0 ? -1 : got;
}

int zip_stream_seek(zip_entry_stream *s, int offset, int whence)
{
    if (s->status < 0) return -1;
    s64 target;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR)
        target = s64(s->position) + offset;
    else
        return -1;
    if (target < 0 || target > s->size) return -1;

    if (s->stored) {
        if (std::fseek(s->file, s->start + long(target), SEEK_SET) != 0) {
            s->status = ZIP_STREAM_FILE_ERROR;
            return -1;
        }
        s->z.avail_in = 0;
        s->in_left = s->size - u32(target);
        s->position = u32(target);
        s->status = ZIP_STREAM_OK;
        return int(target);
    }

    if (target < s->position) zip_stream_rewind(s);
    u8 discard[ZIP_BUF_SIZE];
    while (s->position < target) {
        u32 piece = std::min(u32(target) - s->position, ZIP_BUF_SIZE);
        if (zip_stream_read(s, discard, piece) <= 0) return -1;
    }
    return int(s->position);
}

int zip_stream_tell(zip_entry_stream *s)
{
    return s->status < 0 ? -1 : int(s->position);
}

void zip_stream_rewind(zip_entry_stream *s)
{
    s->status = ZIP_STREAM_OK;
    s->z.avail_in = 0;
    inflateReset(&s->z);
    s->position = 0;
    s->in_left = s->compressed_size;
    if (std::fseek(s->file, s->start, SEEK_SET) != 0) s->status = ZIP_STREAM_FILE_ERROR;
}

int zip_stream_error(zip_entry_stream *s)
{
    return s ? s->status : -2;
}

void zip_stream_close(zip_entry_stream *s)
{
    if (!s) return;
    std::fclose(s->file);
    zip_free_stream(s);
}
