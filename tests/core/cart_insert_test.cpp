// KesuCartInsert: the image in the memory map, the save memory settled from
// the header and the title table, the region text, and real images' headers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cart.h"
#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/memory.h"
#include "core/sram.h"
#include "tests/core/cart_fixture.h"
#include "tests/core/machine_fixture.h"
#include "tests/support/testdata.h"

namespace {

// Builds a cartridge image by hand in the fixture's rom buffer and inserts it. The image size is
// kept apart because the buffer is larger than the image.
struct cart_insert : machine_test {
    u32 size = 0x1000;

    // An image of `size` bytes with a blank header, in a buffer as the
    // loader makes it.
    void make_image(u32 image_size = 0x1000)
    {
        size = image_size;
        // Filling anew also wipes the header of the previous case, so loops can call this once per
        // case.
        rom.assign(mem_rom_buffer_size(size), 0);
        // Spaces in the whole header mean no title, no "RA" declaration and no region letters
        // until a test writes them.
        for (u32 a = 0x100; a < 0x200; a++) poke(a, ' ');
    }
    // Writes the save memory declaration: "RA", 0xf8, the kind (0x40 for a serial EEPROM, 0x20 for
    // battery RAM), then the first and last address as 32-bit values.
    void declare_ram(u8 kind, u32 start, u32 end)
    {
        poke_text(0x1b0, "RA");
        poke(0x1b2, 0xf8);
        poke(0x1b3, kind);
        poke32(0x1b4, start);
        poke32(0x1b8, end);
    }
    // The insert leaves Kesu.rom pointing into this buffer, so the buffer has to outlive the
    // machine's use of it. The size passed is the image's, not that of the padded buffer.
    int insert_image() { return KesuCartInsert(rom.data(), size); }
};

// The defaults are the wiring expected when no title matches; a case names the wiring fields just
// where the title table changes them.
struct sram_expect {
    u32 start, end, size;
    u8 ctrl; // after the insert's reset
    u8 type = 0, lanes = 3, scl = 1, sda_in = 0, sda_out = 0;
};

void expect_sram(const sram_expect &e)
{
    EXPECT_EQ(KesuSram.start, e.start);
    EXPECT_EQ(KesuSram.end, e.end);
    EXPECT_EQ(KesuSram.size, e.size);
    EXPECT_NE(KesuSram.data, nullptr);
    EXPECT_EQ(Kesu.m.sram_ctrl, e.ctrl);
    // A newly inserted cartridge has nothing to write back yet.
    EXPECT_EQ(KesuSram.changed, 0);
    EXPECT_EQ(KesuSram.eeprom_type, e.type);
    EXPECT_EQ(KesuSram.eeprom_lanes, e.lanes);
    EXPECT_EQ(KesuSram.eeprom_bit_scl, e.scl);
    EXPECT_EQ(KesuSram.eeprom_bit_sda_in, e.sda_in);
    EXPECT_EQ(KesuSram.eeprom_bit_sda_out, e.sda_out);
}

TEST_F(cart_insert, MapsTheImageWithAJumpToItselfAfterIt)
{
    make_image();
    poke32(0, 0x00fffe00); // initial SSP
    poke32(4, 0x00000200); // initial PC
    // The last byte of the 0x1000-byte image, to show that the map reaches its very end.
    poke(0xfff, 0x77);
    ASSERT_EQ(insert_image(), 0);
    EXPECT_EQ(Kesu.rom, rom.data());
    EXPECT_EQ(Kesu.rom_size, size);
    EXPECT_EQ(mem_read8(0xfff), 0x77u);
    // 0x4efa is a jump relative to the program counter. Its offset 0xfffe, -2, counts from size +
    // 2 and so leads back to size: a program that runs off the image's end stays there.
    EXPECT_EQ(mem_read16(size), 0x4efau);
    EXPECT_EQ(mem_read16(size + 2), 0xfffeu);
    EXPECT_EQ(m68k_main.areg[7], 0x00fffe00u);
    EXPECT_EQ(m68k_main.pc, 0x200u);

    // A second insert replaces the save memory and resets again.
    Kesu.ram[0] = 0x12;
    ASSERT_EQ(insert_image(), 0);
    EXPECT_EQ(Kesu.ram[0], 0);
    // Without an image the insert reports failure.
    EXPECT_EQ(KesuCartInsert(nullptr, 0), 1);
}

TEST_F(cart_insert, SaveMemoryFromTheHeader)
{
    struct header_case {
        const char *what;
        u8 kind;       // byte 0x1b3; 0 = no "RA"
        u32 start, end;
        u32 image_size;
        sram_expect expect;
    };
    // Bit 0 of ctrl tells whether the save memory is mapped, and an EEPROM gives 0x14. Battery RAM
    // from 0x200001 to 0x20fffe widens to 0x200000-0x20ffff, size 0x10000. An end below the start
    // falls back to the 0x4000 bytes at 0x200000, and 0x01200000 counts by its low 24 bits. An
    // image of exactly 2 MB ends where save memory begins, so it is still mapped; four more bytes
    // overlap it.
    const header_case cases[] = {
        {"serial EEPROM", 0x40, 0x200001, 0x203fff, 0x1000, {0x200000, 0x203fff, 0x2000, 0x14}},
        {"battery RAM, pages rounded out", 0x20, 0x200001, 0x20fffe, 0x1000, {0x200000, 0x20ffff, 0x10000, 0x11}},
        {"battery RAM ending below its start", 0x20, 0x210000, 0x200000, 0x1000,
         {0x200000, 0x203fff, 0x4000, 0x11}},
        {"battery RAM inside the image: not mapped", 0x20, 0x200000, 0x203fff, 0x300000,
         {0x200000, 0x203fff, 0x4000, 0x10}},
        {"battery RAM with 32-bit addresses", 0x20, 0x01200000, 0x0120ffff, 0x1000,
         {0x200000, 0x20ffff, 0x10000, 0x11}},
        {"no declaration", 0, 0, 0, 0x1000, {0x200000, 0x203fff, 0x4000, 0x01}},
        {"no declaration, image of 2 MB", 0, 0, 0, 0x200000, {0x200000, 0x203fff, 0x4000, 0x01}},
        {"no declaration, image past 2 MB", 0, 0, 0, 0x200004, {0x200000, 0x203fff, 0x4000, 0x00}},
    };
    for (const header_case &c : cases) {
        SCOPED_TRACE(c.what);
        make_image(c.image_size);
        // Kind 0 leaves the header blank, which is the case without a declaration.
        if (c.kind) declare_ram(c.kind, c.start, c.end);
        ASSERT_EQ(insert_image(), 0);
        expect_sram(c.expect);
    }
}

TEST_F(cart_insert, TitleTableSetsTheEepromWiring)
{
    struct title_case {
        const char *title;
        bool eeprom_header; // the header declares a serial EEPROM at 0x200000-0x200001
        u16 checksum;
        sram_expect expect;
    };
    // Titles match by their beginning: NBA JAM SESSION gets the wiring of NBA JAM, while the
    // longer TOURNAMENT EDITION has its own and must win over the short one. Case counts, so "nba
    // jam" finds nothing. Some entries also set the address range, as for RINGS OF POWER, whose
    // end 0x200001 becomes 0x200000 while the size stays the header's 0x2000. A blank title can
    // still be known by its checksum.
    const title_case cases[] = {
        {"COLLEGE SLAM", true, 0, {0x200000, 0x200001, 0x2000, 0x14, 3, 2, 0, 0, 0}},
        {"FRANK THOMAS BIGHURT BASEBALL", true, 0, {0x200000, 0x200001, 0x2000, 0x14, 3, 2, 0, 0, 0}},
        {"NBA JAM TOURNAMENT EDITION", true, 0, {0x200000, 0x200001, 0x2000, 0x14, 2, 2, 0, 0, 0}},
        {"NFL QUARTERBACK CLUB 96", true, 0, {0x200000, 0x200001, 0x2000, 0x14, 2, 2, 0, 0, 0}},
        {"NBA JAM", true, 0, {0x200000, 0x200001, 0x2000, 0x14, 2, 0, 1, 0, 1}},
        // Wiring only: without the header's EEPROM, save memory stays undecided.
        {"NBA JAM SESSION", false, 0, {0x200000, 0x203fff, 0x4000, 0x01, 2, 0, 1, 0, 1}},
        {"NHLPA HOCKEY '93", false, 0, {0x200000, 0x200000, 0x4000, 0x14, 0, 0, 6, 7, 7}},
        {"NHLPA Hockey '93", false, 0, {0x200000, 0x200000, 0x4000, 0x14, 0, 0, 6, 7, 7}},
        {"RINGS OF POWER", true, 0, {0x200000, 0x200000, 0x2000, 0x14, 0, 0, 6, 7, 7}},
        {"MICRO MACHINES II", false, 0, {0x300000, 0x380001, 0x4000, 0x14, 2, 0, 1, 0, 7}},
        {"        ", false, 0xcee0, {0x300000, 0x380001, 0x4000, 0x14, 2, 0, 1, 0, 7}},
        {"        ", false, 0x2c41, {0x300000, 0x380001, 0x4000, 0x14, 2, 0, 1, 0, 7}},
        {"        ", false, 0x1234, {0x200000, 0x203fff, 0x4000, 0x01}},
        {"nba jam", false, 0, {0x200000, 0x203fff, 0x4000, 0x01}},
    };
    for (const title_case &c : cases) {
        // Three cases share the blank title, so the checksum is needed to tell them apart in a
        // failure.
        SCOPED_TRACE(std::string("'") + c.title + "' " + std::to_string(c.checksum));
        make_image();
        poke_text(0x150, c.title);
        // The header holds the checksum with its high byte first: 0xcee0 is stored as 0xce, 0xe0.
        poke(0x18e, u8(c.checksum >> 8));
        poke(0x18f, u8(c.checksum));
        if (c.eeprom_header) declare_ram(0x40, 0x200000, 0x200001);
        ASSERT_EQ(insert_image(), 0);
        expect_sram(c.expect);
    }
}

TEST_F(cart_insert, SomeGamesStartWithErasedSaveMemory)
{
    for (const char *title : {"DINO DINI'S SOCCER", "MICRO MACHINES II", "DINO DINI"}) {
        SCOPED_TRACE(title);
        make_image();
        poke_text(0x150, title);
        ASSERT_EQ(insert_image(), 0);
        // "DINO DINI" is only the beginning of a listed title; a title shorter than the entry must
        // not match, so its memory starts as zeros.
        const bool erased = std::string(title) != "DINO DINI";
        const u8 fill = erased ? 0xff : 0;
        EXPECT_TRUE(std::all_of(KesuSram.data, KesuSram.data + KesuSram.size, [fill](u8 b) { return b == fill; }));
    }
}

TEST_F(cart_insert, EuropeIsShortenedSoThatOnlyEuropeIsFound)
{
    struct region_case { const char *text; const char *stored; u8 version; };
    // Bit 6 of the version stands for 50 Hz, so 0xe0 is Europe and 0xa0 the USA. With the USA
    // preferred, the U of EUROPE would pick the USA; blanking U, R and O prevents that. The
    // lower-case word is left as it is.
    const region_case cases[] = {
        {"EUROPE", "E   PE", 0xe0},
        {"EU    ", "EU    ", 0xa0}, // the USA preference picks USA out of E and U
        {"europe", "europe", 0xa0},
    };
    for (const region_case &c : cases) {
        SCOPED_TRACE(c.text);
        make_image();
        poke_text(0x1f0, c.text);
        // The preference has to be set before the insert, which settles the region.
        KesuAutoRegionOrder = 0x184; // USA, then Europe, then Japan
        ASSERT_EQ(insert_image(), 0);
        // Read through the memory map, so the shortened text is what the running program sees as
        // well.
        for (int i = 0; i < 6; i++) EXPECT_EQ(mem_read8(0x1f0 + i), u8(c.stored[i])) << i;
        EXPECT_EQ(Kesu.m.hw_version, c.version);
    }
}

TEST_F(cart_insert, RealImagesDeclareTheirSaveMemory)
{
    int images = 0;
    for (const auto &entry : std::filesystem::directory_iterator(testdata_path("roms"))) {
        const std::string name = entry.path().filename().string();
        // The directory may hold other files, which are passed over and not counted.
        if (entry.path().extension() != ".bin" && entry.path().extension() != ".gen") continue;
        SCOPED_TRACE(name);
        const loaded_image image = load_path(entry.path().string());
        ASSERT_EQ(image.result, 0);
        ASSERT_EQ(KesuCartInsert(image.rom.get(), image.size), 0);
        if (name.starts_with("sgdk-")) {
            // "RA" 0xf8 0x20: battery RAM 0x200000-0x20ffff, past the image: mapped.
            expect_sram({0x200000, 0x20ffff, 0x10000, 0x11});
        } else {
            // The other images declare no save memory and get the default range, mapped.
            expect_sram({0x200000, 0x203fff, 0x4000, 0x01});
        }
        images++;
        sram_remove();
    }
    // The count keeps the test from passing on an empty or incomplete directory; it has to change
    // when an image is added or removed.
    EXPECT_EQ(images, 11);
}

// A Sega CD BIOS inserted as the first image since start-up: the reset reads
// its vectors through the main CPU's map, and frames run.
TEST_F(cart_insert, SegaCdBiosResetsThroughAMap)
{
    std::vector<u8> bios(0x20000, 0);
    const u8 vectors[8] = {0x00, 0xff, 0xfe, 0x00, 0x00, 0x00, 0x02, 0x00}; // SP 0xfffe00, PC 0x200
    std::copy(std::begin(vectors), std::end(vectors), bios.begin());
    // The loader looks for this word in the header of a Sega CD BIOS.
    std::memcpy(&bios[0x128], "BOOT", 4);
    // The offset 0xfe, -2, counts from 0x202 and leads back to 0x200, so the program loops in
    // place while the frames run.
    bios[0x200] = 0x60; // bra.s *
    bios[0x201] = 0xfe;
    // Handlers left by an earlier test would hide a reset that runs before the map is set up. With
    // null ones, such a reset would call through a null pointer.
    m68k_main.read_byte = nullptr;
    m68k_main.read_word = nullptr;
    m68k_main.read_long = nullptr;

    KesuHwFlags = KHW_MCD;
    const loaded_image image = load_bytes(bios, "bios.bin");
    ASSERT_EQ(image.result, 0);
    ASSERT_EQ(KesuCartInsert(image.rom.get(), image.size), 0);
    EXPECT_EQ(m68k_main.areg[7], 0xfffe00u);
    EXPECT_EQ(m68k_main.pc, 0x200u);
    for (int frame = 0; frame < 2; frame++) KesuRunFrame();
    // The flags are global and would otherwise carry Sega CD mode into later code.
    KesuHwFlags = 0;
}

} // namespace
