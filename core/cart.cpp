// Cartridge loading and insertion.

#include "core/cart.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "core/cd/mcd.h"
#include "core/file.h"
#include "core/log.h"
#include "core/sram.h"

namespace {

// An interleaved image is 512 bytes more than a multiple of 16 KB.
bool interleaved_size(u64 n) { return (n & (CART_SMD_BLOCK - 1)) == CART_SMD_HEADER; }

// What the file must be to be taken: in Sega CD mode the BIOS at its real
// size, plain or interleaved; otherwise an image the 68000 map can show.
bool acceptable_size(u32 file_size, u64 image)
{
    if (image == 0) return false; // an interleaved header with no block
    if (KesuHwFlags & KHW_MCD) return file_size == CART_BIOS_SIZE || file_size == CART_BIOS_SIZE + CART_SMD_HEADER;
    return image <= CART_MAX_SIZE;
}

// Reads the whole file to buf, in pieces when the progress hook wants to
// draw between them (percentages of the rounded size n). A ZIP entry starts
// over after its last byte, so no request reaches past the file's size.
// False on a read error or a short read.
bool read_image(kesu_file *f, u8 *buf, u32 n)
{
    const u32 total = f->size;
    if (!KesuCartLoadProgress) {
        const int got = KesuFileRead(buf, total, f);
        return got >= 0 && u32(got) == total;
    }
    u32 done = 0;
    for (;;) {
        const u32 want = std::min(total - done, CART_READ_PIECE);
        const int got = KesuFileRead(buf + done, want, f);
        if (got < 0 || u32(got) > want) return false;
        done += u32(got);
        KesuCartLoadProgress(int(u64(done) * 100 / n));
        if (got == 0) break; // after the last data: one more call at the same percentage
    }
    return done == total;
}

// The interleaved image of n bytes (header included) becomes the plain
// image in host word order at the buffer's start, n - 512 bytes long.
void deinterleave(u8 *buf, u32 n)
{
    std::array<u8, CART_SMD_BLOCK> work;
    constexpr u32 half = CART_SMD_BLOCK / 2;
    for (u32 off = 0; off + CART_SMD_HEADER + CART_SMD_BLOCK <= n; off += CART_SMD_BLOCK) {
        const u8 *odd = buf + off + CART_SMD_HEADER; // bytes at the odd addresses of the block
        const u8 *even = odd + half;
        for (u32 i = 0; i < half; i++) {
            work[2 * i] = odd[i]; // the byte at 68000 address 2i + 1 lives at host offset 2i
            work[2 * i + 1] = even[i];
        }
        std::memcpy(buf + off, work.data(), CART_SMD_BLOCK);
    }
    // What the last block left behind reads as zero, like the rest of the
    // region past the image.
    std::memset(buf + n - CART_SMD_HEADER, 0, CART_SMD_HEADER);
}

bool bios_signature(const u8 *raw)
{
    return std::memcmp(raw + 0x124, "BOOT", 4) == 0 || std::memcmp(raw + 0x128, "BOOT", 4) == 0;
}

} // namespace

void cart_byteswap_words(u8 *buf, u32 count)
{
    for (u32 i = 0; i + 1 < count; i += 2) std::swap(buf[i], buf[i + 1]);
}

u8 *cart_grow_for_mcd(u8 *buf)
{
    if (!buf) return static_cast<u8 *>(std::calloc(MCD_STATE_SIZE, 1));
    u8 *record = static_cast<u8 *>(std::realloc(buf, MCD_STATE_SIZE));
    if (record) std::memset(record + CART_BIOS_SIZE, 0, MCD_STATE_SIZE - CART_BIOS_SIZE);
    return record;
}

int KesuCartLoad(kesu_file *f, u8 **rom, u32 *size)
{
    if (!f) return 1;
    if (f->size == 0) {
        core_log("the image is empty\n");
        return 1;
    }
    const u64 rounded = (u64(f->size) + 3) & ~u64(3); // the size rounded up to 4
    const bool smd = interleaved_size(rounded);
    const u64 image = rounded - (smd ? CART_SMD_HEADER : 0);
    if (!acceptable_size(f->size, image)) {
        core_log("image of %u bytes refused\n", f->size);
        return 1;
    }
    u32 n = u32(rounded);

    // A cartridge buffer covers every 512 KB region the image touches, with
    // guard bytes after it; all of it past the data reads as zero.
    const bool mcd = KesuHwFlags & KHW_MCD;
    u8 *buf = mcd ? cart_grow_for_mcd(nullptr)
                  : static_cast<u8 *>(std::calloc(std::max(n, mem_rom_buffer_size(u32(image))), 1));
    if (!buf) {
        core_log("out of memory (wanted %i)\n", int(n));
        return 1;
    }
    if (!read_image(f, buf, n)) {
        core_log("read failed\n");
        std::free(buf);
        return 1;
    }

    if (!mcd && n == CART_BIOS_SIZE && bios_signature(buf)) {
        u8 *record = cart_grow_for_mcd(buf);
        if (!record) {
            core_log("out of memory (wanted %i)\n", int(n));
            std::free(buf);
            return 1;
        }
        KesuHwFlags |= KHW_MCD;
        buf = record;
    }
    if (smd) {
        deinterleave(buf, n);
        n -= CART_SMD_HEADER;
    } else {
        cart_byteswap_words(buf, n);
    }

    if (rom) *rom = buf;
    if (size) *size = n;
    return 0;
}

int cart_image_plausible(const u8 *rom, u32 size)
{
    auto byte_at = [rom](u32 a) { return u32(rom[a ^ 1]); };
    if (size <= CART_SMD_HEADER) {
        core_log("image of %u bytes, no more than the 512-byte header\n", size);
        return 0;
    }
    if (byte_at(0) == 'K' && byte_at(1) == 'e' && byte_at(2) == 's' && byte_at(3) == 'u') {
        core_log("a savestate, not an image\n");
        return 0;
    }
    const u32 pc = byte_at(5) << 16 | byte_at(6) << 8 | byte_at(7);
    if (pc >= size) {
        core_log("start address 0x%06x lies past the image's %u bytes\n", pc, size);
        return 0;
    }
    return 1;
}

int KesuCartInsert(u8 *rom, u32 size)
{
    if (!rom) return 1;
    // A JMP to its own address right after the image.
    mem_store16(rom + size, 0x4efa);
    mem_store16(rom + size + 2, 0xfffe);
    Kesu.rom_size = size;
    Kesu.rom = rom;

    const bool mcd = KesuHwFlags & KHW_MCD;
    if (mcd) mcd_mem_setup();
    else mem_setup();
    mem_setup_read_tables();
    if (!mcd) cart_sram_detect();
    return KesuReset(1);
}

// ---------------------------------------------------------------------------
// Save memory from the header and the title table

int cart_header_differs(u32 address, const char *text)
{
    for (; *text; text++, address++)
        if ((mem_read8(address) & 0xff) != u8(*text)) return 1;
    return 0;
}

int cart_title_differs(const char *text) { return cart_header_differs(0x150, text); }

namespace {

constexpr s8 KEEP = -1; // the field keeps its value

// Cartridges whose serial EEPROM is wired differently from the default, or
// that carry one without declaring it.
struct title_row {
    const char *title;      // the domestic title begins with this
    bool by_checksum;       // the checksum must also be one of blank_title_checksums
    bool eeprom_on;         // switches the serial EEPROM on at start-end
    u32 start, end;
    s8 type, lanes, scl, sda_in, sda_out;
};

constexpr title_row title_rows[] = {
    {"COLLEGE SLAM", false, false, 0, 0, 3, 2, 0, KEEP, KEEP},
    {"FRANK THOMAS BIGHURT BASEBAL", false, false, 0, 0, 3, 2, 0, KEEP, KEEP},
    {"NBA JAM TOURNAMENT EDITION", false, false, 0, 0, 2, 2, 0, KEEP, KEEP},
    {"NFL QUARTERBACK CLUB", false, false, 0, 0, 2, 2, 0, KEEP, KEEP},
    {"NBA JAM", false, false, 0, 0, 2, 0, KEEP, KEEP, 1},
    {"NHLPA HOCKEY '93", false, true, 0x200000, 0x200000, KEEP, 0, 6, 7, 7},
    {"NHLPA Hockey '93", false, true, 0x200000, 0x200000, KEEP, 0, 6, 7, 7},
    {"RINGS OF POWER", false, true, 0x200000, 0x200000, KEEP, 0, 6, 7, 7},
    {"MICRO MACHINES II", false, true, 0x300000, 0x380001, 2, 0, 1, 0, 7},
    {"        ", true, true, 0x300000, 0x380001, 2, 0, 1, 0, 7},
};
constexpr u16 blank_title_checksums[] = {0x165e, 0x168b, 0xcee0, 0x2c41};

const title_row *find_title_row(u16 checksum)
{
    for (const title_row &row : title_rows) {
        if (cart_title_differs(row.title)) continue;
        if (row.by_checksum && std::find(std::begin(blank_title_checksums), std::end(blank_title_checksums),
                                         checksum) == std::end(blank_title_checksums))
            continue;
        return &row;
    }
    return nullptr;
}

void set_unless_kept(u8 &field, s8 value)
{
    if (value != KEEP) field = u8(value);
}

} // namespace

void cart_sram_detect(void)
{
    sram_remove();
    Kesu.m.sram_ctrl = 0;
    const u16 checksum = u16(mem_read32(0x18c));

    // The header's declaration; without one a 16 KB window whose kind the
    // game's first accesses settle.
    u32 start = 0x200000, end = 0x203fff, size = 0x4000;
    u8 ctrl = 0;
    if (!cart_header_differs(0x1b0, "RA")) {
        const u32 s = mem_read32(0x1b4), e = mem_read32(0x1b8);
        if (mem_read8(0x1b3) & 0x40) { // serial EEPROM
            start = s & ~1u;
            end = e;
            size = EEPROM_SIZE;
            ctrl = SRAM_EEPROM | SRAM_SETTLED;
        } else { // battery RAM in whole 256-byte pages, ending on an odd address
            const u32 first = s & ~0xffu, last = e | 1;
            const s32 bytes = s32(last - first + 1);
            ctrl = SRAM_SETTLED;
            if (bytes > 0) {
                start = first;
                end = last;
                size = u32(bytes);
            }
        }
    }

    const title_row *row = find_title_row(checksum);
    if (row && row->eeprom_on) {
        ctrl = SRAM_EEPROM | SRAM_SETTLED;
        start = row->start;
        end = row->end;
    }
    if (sram_install(start, end, size, ctrl)) return; // no save memory
    if (row) {
        set_unless_kept(KesuSram.eeprom_type, row->type);
        set_unless_kept(KesuSram.eeprom_lanes, row->lanes);
        set_unless_kept(KesuSram.eeprom_bit_scl, row->scl);
        set_unless_kept(KesuSram.eeprom_bit_sda_in, row->sda_in);
        set_unless_kept(KesuSram.eeprom_bit_sda_out, row->sda_out);
    }

    // These games expect their save memory to start erased.
    if (!cart_title_differs("DINO DINI'S SOCCER") || !cart_title_differs("MICRO MACHINES II"))
        std::memset(KesuSram.data, 0xff, KesuSram.size);

    // The U in "EUROPE" would read as USA too, which a preferred region order
    // could pick; the region scan is to find Europe alone.
    if (!cart_header_differs(0x1f0, "EUROPE"))
        for (u32 i = 0; i < 4; i++) Kesu.rom[(0x1f0 + i) ^ 1] = u8("E   "[i]);
}
