// Savestate and battery-RAM files: their names, the core's file operations
// over stdio or gzip streams, and the battery RAM written and read here.
//
// Every file is written to a temporary file first and renamed over the old
// one only when all of it was written, so a failed save keeps the old file.

#include "common/savestate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/config.h"
#include "common/files.h"
#include "common/loader.h"
#include "common/port.h"
#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"

int state_slot;

namespace {

std::string state_name;  // what state_file_name returns

bool ends_with(const std::string &s, const char *tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The core's file operations over stdio.
size_t std_area_read(void *buf, size_t size, size_t n, void *file)
{
    return std::fread(buf, size, n, static_cast<FILE *>(file));
}
size_t std_area_write(const void *buf, size_t size, size_t n, void *file)
{
    return std::fwrite(buf, size, n, static_cast<FILE *>(file));
}
int std_area_eof(void *file) { return std::feof(static_cast<FILE *>(file)); }
int std_area_seek(void *file, long offset, int whence)
{
    return std::fseek(static_cast<FILE *>(file), offset, whence) == 0 ? 0 : -1;
}
int std_area_close(void *file) { return std::fclose(static_cast<FILE *>(file)); }

// ... and over zlib's gzip streams.
int gz_area_eof(void *file) { return gzeof(static_cast<gzFile>(file)); }
int gz_area_seek(void *file, long offset, int whence)
{
    return gzseek(static_cast<gzFile>(file), offset, whence) < 0 ? -1 : 0;
}
int gz_area_close(void *file) { return gzclose(static_cast<gzFile>(file)) == Z_OK ? 0 : -1; }

// Whether the gzip file at host reads to its end with every member's
// trailer (CRC and length) right. The core reads a savestate only as far
// as it needs, so a cut or damaged end would otherwise go unseen.
bool gzip_whole(const std::string &host)
{
    constexpr size_t MOST = 64 << 20;  // far above any savestate
    gzFile f = gzopen(host.c_str(), "rb");
    if (!f) return false;
    static u8 buf[1 << 16];
    size_t total = 0;
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0 && total <= MOST) total += size_t(n);
    // gzclose reports a stream that ended before its trailer.
    return gzclose(f) == Z_OK && n == 0;
}

// A savestate file opened for the core at path: a gzip stream for the
// names ending ".gz", else a plain one. A gzip file is opened for reading
// only when it is whole.
void *state_open(const std::string &name, const std::string &path, bool write)
{
    const bool gz = ends_with(name, ".gz");
    set_state_callbacks(gz);
    const std::string host = host_path(path.c_str());
    if (host.empty()) return nullptr;
    if (!gz) return std::fopen(host.c_str(), write ? "wb" : "rb");
    if (!write && !gzip_whole(host)) return nullptr;
    gzFile f = gzopen(host.c_str(), write ? "wb" : "rb");
    if (f && write) gzsetparams(f, 9, Z_DEFAULT_STRATEGY);
    return f;
}

int savestate_save_load(int load, const std::string &name)
{
    // A save goes to the temporary file, which replaces name when complete.
    void *file = state_open(name, load ? name : begin_temp(name), !load);
    if (!file) {
        notice(load ? "LOAD FAILED  " : "SAVE FAILED  ");
        return -1;
    }
    int failed = KesuStateSaveLoad(load ? 6 : 5, file);
    // Closing a written file flushes it: that can fail too.
    if (areaClose(file) != 0 && !load) failed = 1;
    if (!load && !commit_temp(name, failed == 0)) failed = 1;
    if (load) Kesu.m.palette_dirty = 1;

    if (failed) notice(load ? "LOAD FAILED  " : "SAVE FAILED  ");
    else notice(load ? "GAME LOADED  " : "GAME SAVED   ");
    return failed ? -1 : 0;
}

// The memory the battery file holds: the cartridge's save memory, the Sega
// CD's internal backup RAM, or with the RAM cartridge the whole KesuSram
// buffer, whose first 8 KB stage the internal backup RAM.
struct battery_memory {
    u8 *data = nullptr;
    u32 size = 0;
    bool ramcart = false;
};

battery_memory battery_image(void)
{
    if (KesuHwFlags & KHW_MCD) {
        u8 *bram = mcd_bram();
        if (!bram) return {};
        if ((KesuOptions & KOPT_MCD_RAMCART) && KesuSram.data && KesuSram.size >= MCD_BRAM_SIZE)
            return {KesuSram.data, KesuSram.size, true};
        return {bram, MCD_BRAM_SIZE, false};
    }
    if (!KesuSram.data || !KesuSram.size) return {};
    return {KesuSram.data, KesuSram.size, false};
}

// The whole of a file that is at most `most` bytes long (what is past that
// is left out); empty when it cannot be read.
std::vector<u8> read_prefix(const std::string &name, size_t most)
{
    std::vector<u8> bytes(most);
    FILE *f = fopen_host(name.c_str(), "rb");
    if (!f) return {};
    bytes.resize(std::fread(bytes.data(), 1, most, f));
    std::fclose(f);
    return bytes;
}

int battery_load(const battery_memory &m, const std::string &name)
{
    FILE *f = fopen_host(name.c_str(), "rb");
    if (!f) return -1;
    // A shorter file fills the start and leaves the rest as it is.
    const size_t got = std::fread(m.data, 1, m.size, f);
    (void)got;
    std::fclose(f);
    if (m.ramcart) std::memcpy(mcd_bram(), m.data, MCD_BRAM_SIZE);
    return 0;
}

int battery_save(const battery_memory &m, const std::string &name)
{
    // Trailing zero bytes are not written; all zeros writes nothing.
    u32 size = m.size;
    while (size > 0 && m.data[size - 1] == 0) size--;
    if (size == 0) return 0;

    std::vector<u8> content(m.data, m.data + size);
    if ((KesuHwFlags & KHW_MCD) && !m.ramcart) {
        // The internal backup RAM alone: a RAM cartridge image that an
        // older file carries after it is kept, behind the whole 8 KB.
        const std::vector<u8> old = read_prefix(name, MCD_BRAM_SIZE + 0x10000);
        if (old.size() > MCD_BRAM_SIZE) {
            content.assign(m.data, m.data + MCD_BRAM_SIZE);
            content.insert(content.end(), old.begin() + MCD_BRAM_SIZE, old.end());
        }
    }
    return replace_file(name, content.data(), content.size()) ? 0 : -1;
}

int battery_save_load(int load, const std::string &name)
{
    const battery_memory m = battery_image();
    if (!m.data) {
        if (!load) KesuSram.changed = 0;
        return 0;
    }
    if (m.ramcart) std::memcpy(m.data, mcd_bram(), MCD_BRAM_SIZE);
    if (load) return battery_load(m, name);

    if (battery_save(m, name) != 0) {
        // The memory stays marked as changed, so a later save tries again.
        constexpr const char *failed = "SRAM/BRAM WRITE FAILED";
        log_printf("%s: %s\n", failed, name.c_str());
        notice("%s", failed);
        set_error("%s", failed);
        return -1;
    }
    KesuSram.changed = 0;
    return 0;
}

}  // namespace

std::string rom_derived_name(const char *dir, const char *ext)
{
    const char *slash = std::strrchr(rom_file_name, '/');
    std::string base = slash ? slash + 1 : rom_file_name;
    if (base.size() >= 4 && base[base.size() - 4] == '.') base.resize(base.size() - 4);
    return (dir ? dir : "") + base + (ext ? ext : "");
}

const char *state_file_name(int must_exist, int battery, int slot)
{
    if (battery) {
        const bool mcd = KesuHwFlags & KHW_MCD;
        const char *ext = mcd ? ".brm" : ".srm";
        state_name = rom_derived_name(mcd ? "brm/" : "srm/", ext);
        if (!must_exist || file_exists(state_name.c_str())) return state_name.c_str();
        state_name = rom_derived_name(nullptr, ext);
        return file_exists(state_name.c_str()) ? state_name.c_str() : nullptr;
    }

    char slot_part[4] = "";
    if (slot >= 1 && slot <= 9) std::snprintf(slot_part, sizeof slot_part, ".%i", slot);
    const bool gz = current_config.emu_opt & EOPT_GZIP_SAVES;
    std::vector<std::string> candidates;
    for (const char *ext : {gz ? ".mds.gz" : ".mds", gz ? ".mds" : nullptr}) {
        if (!ext) break;
        const std::string tail = std::string(slot_part) + ext;
        candidates.push_back(rom_derived_name("mds/", tail.c_str()));
        candidates.push_back(rom_derived_name(nullptr, tail.c_str()));
    }
    for (const std::string &name : candidates) {
        if (must_exist && !file_exists(name.c_str())) continue;
        state_name = name;
        return state_name.c_str();
    }
    return nullptr;
}

int state_slot_used(int slot) { return state_file_name(1, 0, slot) ? 1 : 0; }

size_t gz_area_read(void *buf, size_t, size_t n, void *file)
{
    const int got = gzread(static_cast<gzFile>(file), buf, (unsigned)std::min<size_t>(n, INT_MAX));
    return got < 0 ? 0 : (size_t)got;
}

size_t gz_area_write(const void *buf, size_t, size_t n, void *file)
{
    const int put = gzwrite(static_cast<gzFile>(file), buf, (unsigned)std::min<size_t>(n, INT_MAX));
    return put < 0 ? 0 : (size_t)put;
}

void set_state_callbacks(int gz)
{
    if (gz) {
        areaRead = gz_area_read;
        areaWrite = gz_area_write;
        areaEof = gz_area_eof;
        areaSeek = gz_area_seek;
        areaClose = gz_area_close;
    } else {
        areaRead = std_area_read;
        areaWrite = std_area_write;
        areaEof = std_area_eof;
        areaSeek = std_area_seek;
        areaClose = std_area_close;
    }
}

int emu_SaveLoad(int load, int battery)
{
    const char *found = state_file_name(load, battery, state_slot);
    if (!found) {
        if (!battery) notice("LOAD FAILED (missing file)");
        return -1;
    }
    const std::string name = found;
    log_printf("saveLoad (%i, %i): %s\n", load, battery, name.c_str());
    return battery ? battery_save_load(load, name) : savestate_save_load(load, name);
}

int state_preview_read(const char *name)
{
    void *file = state_open(name, name, false);
    if (!file) return -1;
    if (KesuHwFlags & KHW_MCD) {
        KesuCdLoadStateGfx(file);
    } else {
        // The Mega Drive savestate's video blocks lie at fixed offsets.
        if (areaSeek(file, 0x10020, SEEK_SET) == 0) areaRead(Kesu.vram, 1, sizeof Kesu.vram, file);
        if (areaSeek(file, 0x2000, SEEK_CUR) == 0) {
            areaRead(Kesu.cram, 1, sizeof Kesu.cram, file);
            areaRead(Kesu.vsram, 1, sizeof Kesu.vsram, file);
        }
        if (areaSeek(file, 0x221a0, SEEK_SET) == 0) areaRead(&Kesu.video, 1, sizeof Kesu.video, file);
    }
    areaClose(file);
    return 0;
}
