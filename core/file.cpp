// The ROM file layer over plain files, ZIP entries and CSO images.

#include "core/file.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include <zlib.h>

#include "core/kesu.h"
#include "core/log.h"
#include "core/zip.h"

namespace {

constexpr u32 CSO_BLOCK_SIZE = 2048;
constexpr u32 CSO_BLOCK_SHIFT = 11;
constexpr u32 CSO_STORED = 0x80000000;
constexpr u32 ZIP_NOTICE_DISTANCE = 0x600000;  // decompressing this much takes a while

// Whether the path is at least 5 characters long and ends, ignoring case, in ext.
bool ends_with(const char *path, const char *ext)
{
    size_t len = std::strlen(path);
    return len >= 5 && strcasecmp(path + len - 3, ext) == 0;
}

kesu_file *new_handle(void *file, void *sub, u32 size, u32 kind)
{
    kesu_file *f = static_cast<kesu_file *>(std::malloc(sizeof(kesu_file)));
    if (f) *f = kesu_file{file, sub, size, kind};
    return f;
}

// ---------------------------------------------------------------------------
// Plain files

kesu_file *open_plain(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file) return nullptr;
    // The loader reads in large pieces and the disc code by sectors: no stdio buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    kesu_file *f = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0
                       ? new_handle(file, nullptr, u32(std::min<long>(size, UINT32_MAX)), KFILE_PLAIN)
                       : nullptr;
    if (!f) std::fclose(file);
    return f;
}

// ---------------------------------------------------------------------------
// ZIP entries

// The entry that holds the image: the first one of at least 128 KB, or
// failing that the first whose name ends in an image extension.
bool zip_entry_is_image(const zip_entry *e)
{
    if (e->uncompressed_size >= 0x20000) return true;
    for (const char *ext : {"bin", "gen", "smd", "iso"})
        if (ends_with(e->name, ext)) return true;
    return false;
}

kesu_file *open_zip(const char *path)
{
    zip_archive *archive = zip_open_archive(path);
    if (!archive) return open_plain(path);

    zip_entry *e;
    while ((e = zip_next_entry(archive)) && !zip_entry_is_image(e)) {}
    // The reader has printed what it found damaged; the log tells the outcome.
    if (!e && archive->cd_pos < archive->cd_size) core_log("zip: damaged central directory\n");
    else if (!e) core_log("zip: no entry of 128 KB or more, and none named .bin, .gen, .smd or .iso\n");
    zip_entry_stream *stream = e ? zip_open_entry_stream(archive, e) : nullptr;
    if (e && !stream) core_log("zip: entry %s cannot be read\n", e->name);
    kesu_file *f = stream ? new_handle(archive, stream, e->uncompressed_size, KFILE_ZIP) : nullptr;
    if (!f) {
        zip_stream_close(stream);  // closes the file it took from the archive
        zip_close_archive(archive);
    }
    return f;
}

void close_zip(kesu_file *f)
{
    zip_stream_close(static_cast<zip_entry_stream *>(f->sub));
    zip_close_archive(static_cast<zip_archive *>(f->file));
}

int read_zip(kesu_file *f, void *buf, u32 bytes)
{
    zip_entry_stream *s = static_cast<zip_entry_stream *>(f->sub);
    int n = zip_stream_read(s, buf, bytes);
    // After the entry's last byte the stream goes back to the start, so that
    // a following seek starts from there. Corrupt data keep their error state.
    if (n > 0 && zip_stream_error(s) == ZIP_STREAM_END) zip_stream_rewind(s);
    return n;
}

int seek_zip(kesu_file *f, int offset, int whence)
{
    zip_entry_stream *s = static_cast<zip_entry_stream *>(f->sub);
    if (KesuMessage && offset > int(ZIP_NOTICE_DISTANCE)) {
        // The offset is taken as a target position whatever whence says.
        s64 p = zip_stream_tell(s);
        if (offset < p || offset - p > ZIP_NOTICE_DISTANCE) KesuMessage("Decompressing data...");
    }
    return zip_stream_seek(s, offset, whence);
}

// ---------------------------------------------------------------------------
// CSO images

u32 cso_total_size(const cso_file *c) { return zip_read_u32(c->header + 8); }  // low 32 bits
u32 cso_block_count(const cso_file *c) { return cso_total_size(c) >> CSO_BLOCK_SHIFT; }
u32 cso_align(const cso_file *c) { return c->header[21] & 31; }

// File offset of block b's data: the index holds it shifted right by the
// alignment, so it may lie beyond 4 GB.
u64 cso_block_start(cso_file *c, u32 b) { return u64(cso_index(c)[b] & ~CSO_STORED) << cso_align(c); }

void cso_release(FILE *file, cso_file *c)
{
    std::free(c);
    std::fclose(file);
}

kesu_file *open_cso(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file) return nullptr;
    cso_file *c = static_cast<cso_file *>(std::malloc(sizeof(cso_file)));
    if (!c) {
        std::fclose(file);
        return nullptr;
    }
    if (std::fread(c->header, 1, sizeof c->header, file) != sizeof c->header ||
        std::memcmp(c->header, "CISO", 4) != 0) {
        core_log("cso: bad header\n");
        cso_release(file, c);
        return nullptr;
    }
    u32 block_size = zip_read_u32(c->header + 16);
    if (block_size != CSO_BLOCK_SIZE) {
        core_log("cso: bad block size (%u)\n", block_size);
        cso_release(file, c);
        return nullptr;
    }
    // Positions in an image are 32-bit: no disc comes near 4 GB.
    const u64 total = zip_read_u32(c->header + 8) | u64(zip_read_u32(c->header + 12)) << 32;
    if (total > UINT32_MAX) {
        core_log("cso: image of %llu bytes, beyond 4 GB\n", (unsigned long long)total);
        cso_release(file, c);
        return nullptr;
    }

    const u32 entries = cso_block_count(c) + 1;
    const size_t record_size = sizeof(cso_file) + size_t(entries) * 4;
    cso_file *grown = static_cast<cso_file *>(std::realloc(c, record_size));
    if (!grown) {
        cso_release(file, c);
        return nullptr;
    }
    c = grown;
    core_log("allocated %i bytes for CSO struct\n", int(record_size));
    u32 *index = cso_index(c);
    if (std::fread(index, 4, entries, file) != entries) {
        core_log("cso: premature EOF\n");
        cso_release(file, c);
        return nullptr;
    }
    if constexpr (std::endian::native == std::endian::big)
        for (u32 i = 0; i < entries; i++) index[i] = zip_read_u32(reinterpret_cast<const u8 *>(&index[i]));

    c->file_pos = sizeof c->header + u64(entries) * 4;
    c->read_pos = 0;
    c->cached_block = -1;
    kesu_file *f = new_handle(file, c, cso_total_size(c), KFILE_CSO);
    if (!f) cso_release(file, c);
    return f;
}

bool cso_seek_to(FILE *file, cso_file *c, u64 start)
{
    if (c->file_pos == start) return true;
    if (start > u64(LLONG_MAX) || fseeko(file, off_t(start), SEEK_SET) != 0) return false;
    c->file_pos = start;
    return true;
}

// Decodes block b (inside the image) into target, which has room for one
// block. False when the block cannot be read or does not decode to exactly
// one block.
bool cso_decode_block(FILE *file, cso_file *c, u32 b, u8 *target)
{
    const u64 start = cso_block_start(c, b);
    if (cso_index(c)[b] & CSO_STORED) {
        if (!cso_seek_to(file, c, start)) return false;
        size_t got = std::fread(target, 1, CSO_BLOCK_SIZE, file);
        c->file_pos = start + got;
        return got == CSO_BLOCK_SIZE;
    }

    const u64 next = cso_block_start(c, b + 1);
    if (next < start || next - start > sizeof c->in_buf) {
        core_log("cso: bad block length @ %08llx\n", (unsigned long long)start);
        return false;
    }
    const u32 len = u32(next - start);
    if (c->cached_block != s32(b)) {
        c->cached_block = -1;  // in_buf is about to be overwritten
        size_t got = cso_seek_to(file, c, start) ? std::fread(c->in_buf, 1, len, file) : 0;
        c->file_pos = start + got;
        if (got != len) {
            core_log("cso: read failed @ %08llx\n", (unsigned long long)start);
            return false;
        }
        c->cached_block = s32(b);
    }

    z_stream z{};
    z.next_in = c->in_buf;
    z.avail_in = len;
    z.next_out = target;
    z.avail_out = CSO_BLOCK_SIZE;
    int r = inflateInit2(&z, -MAX_WBITS);
    if (r == Z_OK) {
        r = inflate(&z, Z_FINISH);
        int end = inflateEnd(&z);
        if (r == Z_STREAM_END && end != Z_OK) r = end;
        if ((r == Z_STREAM_END || r == Z_OK) && z.avail_out == 0) return true;
    }
    core_log("cso: uncompress failed @ %08llx with %i\n", (unsigned long long)start, r);
    return false;
}

int read_cso(kesu_file *f, u8 *out, u32 bytes)
{
    FILE *file = static_cast<FILE *>(f->file);
    cso_file *c = static_cast<cso_file *>(f->sub);
    // The readable image is the blocks the index describes.
    const u32 end = cso_block_count(c) << CSO_BLOCK_SHIFT;
    if (c->read_pos >= end) return 0;
    u32 want = std::min(bytes, end - c->read_pos);
    u32 total = 0;
    while (want > 0) {
        const u32 b = c->read_pos >> CSO_BLOCK_SHIFT;
        const u32 o = c->read_pos & (CSO_BLOCK_SIZE - 1);
        const bool direct = o == 0 && want >= CSO_BLOCK_SIZE;
        if (!cso_decode_block(file, c, b, direct ? out : c->block_buf)) break;
        const u32 n = std::min(want, CSO_BLOCK_SIZE - o);
        if (!direct) std::memcpy(out, c->block_buf + o, n);
        c->read_pos += n;
        total += n;
        out += n;
        want -= n;
    }
    return int(total);
}

int seek_cso(kesu_file *f, int offset, int whence)
{
    cso_file *c = static_cast<cso_file *>(f->sub);
    if (whence == SEEK_SET)
        c->read_pos = u32(offset);
    else if (whence == SEEK_CUR)
        c->read_pos += u32(offset);
    else if (whence == SEEK_END)
        c->read_pos = cso_total_size(c) + u32(offset);
    return int(c->read_pos);
}

}  // namespace

kesu_file *KesuFileOpen(const char *path)
{
    if (!path) return nullptr;
    // A directory opens for reading on some systems, and then tells a size
    // of its own.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        core_log("a directory, not an image file\n");
        return nullptr;
    }
    if (ends_with(path, "zip")) return open_zip(path);
    if (ends_with(path, "cso")) return open_cso(path);
    return open_plain(path);
}

int KesuFileRead(void *buf, u32 bytes, kesu_file *f)
{
    if (!f) return 0;
    bytes = std::min(bytes, u32(INT_MAX));  // the count is an int
    switch (f->kind) {
    case KFILE_PLAIN:
        return int(std::fread(buf, 1, bytes, static_cast<FILE *>(f->file)));
    case KFILE_ZIP:
        return read_zip(f, buf, bytes);
    case KFILE_CSO:
        return read_cso(f, static_cast<u8 *>(buf), bytes);
    default:
        return 0;
    }
}

int KesuFileSeek(kesu_file *f, int offset, int whence)
{
    if (!f) return -1;
    switch (f->kind) {
    case KFILE_PLAIN: {
        FILE *file = static_cast<FILE *>(f->file);
        std::fseek(file, offset, whence);
        return int(std::ftell(file));
    }
    case KFILE_ZIP:
        return seek_zip(f, offset, whence);
    case KFILE_CSO:
        return seek_cso(f, offset, whence);
    default:
        return -1;
    }
}

int KesuFileClose(kesu_file *f)
{
    if (!f) return -1;
    int result = 0;
    switch (f->kind) {
    case KFILE_PLAIN:
        std::fclose(static_cast<FILE *>(f->file));
        break;
    case KFILE_ZIP:
        close_zip(f);
        break;
    case KFILE_CSO:
        cso_release(static_cast<FILE *>(f->file), static_cast<cso_file *>(f->sub));
        break;
    default:
        result = -1;
        break;
    }
    std::free(f);
    return result;
}
