// Patches: Game Genie decoding, the patch file's lines, and applying and
// switching off patches in the image, in RAM and in Sega CD mode.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/memory.h"
#include "core/patch.h"
#include "tests/core/file_fixture.h"
#include "tests/core/machine_fixture.h"

namespace {

// The character of each 5-bit value.
constexpr char genie_chars[] = "ABCDEFGHJKLMNPRSTVWXYZ0123456789";

struct decoded {
    bool ok;
    u32 addr;
    u16 value;
};

decoded genie(const char *code)
{
    decoded d{false, 0, 0};
    d.ok = patch_genie_decode(code, &d.addr, &d.value) != 0;
    return d;
}

TEST(GameGenie, EveryCodeBitLandsOnItsOwnAddressOrValueBit)
{
    // Destination of bit b (0-4) of character c: address bit (0-23) or
    // value bit (100 + 0-15), as the code's layout scatters them.
    const int layout[8][5] = {
        {103, 104, 105, 106, 107}, // value bits 3-7
        {14, 15, 100, 101, 102},   // address 14-15, value 0-2
        {9, 10, 11, 12, 13},       // address 9-13
        {20, 21, 22, 23, 8},       // address 20-23, then 8
        {112, 16, 17, 18, 19},     // value 12, address 16-19
        {115, 108, 109, 110, 111}, // value 15, value 8-11
        {5, 6, 7, 113, 114},       // address 5-7, value 13-14
        {0, 1, 2, 3, 4},           // address 0-4
    };
    std::set<int> seen;
    for (int c = 0; c < 8; c++) {
        for (int b = 0; b < 5; b++) {
            char code[9] = "AAAAAAAA";
            code[c] = genie_chars[1 << b];
            const decoded d = genie(code);
            ASSERT_TRUE(d.ok) << code;
            const int dest = layout[c][b];
            EXPECT_EQ(d.addr, dest < 100 ? 1u << dest : 0u) << code;
            EXPECT_EQ(d.value, dest >= 100 ? 1u << (dest - 100) : 0u) << code;
            seen.insert(dest);
        }
    }
    EXPECT_EQ(seen.size(), 40u); // 24 address bits and 16 value bits, each once

    // All zeros decode to zero, all ones to every bit.
    EXPECT_EQ(genie("AAAAAAAA").addr, 0u);
    const decoded ones = genie("99999999");
    EXPECT_TRUE(ones.ok);
    EXPECT_EQ(ones.addr, 0xffffffu);
    EXPECT_EQ(ones.value, 0xffff);
}

TEST(GameGenie, CodesWorkedByHand)
{
    struct hand_case { const char *code; bool ok; u32 addr; u16 value; };
    const hand_case cases[] = {
        // A0 B1 C2 D3 E4 F5 G6 H7: address 0x4000 | 0x400 | 0x300000 | 0x20000 | 0xc0 | 7,
        // value 0x8000 | 0x200.
        {"ABCDEFGH", true, 0x3244c7, 0x8200},
        {"abcdefgh", true, 0x3244c7, 0x8200},
        // S15 C2 R14 A0 B1 B1 L10 E4: address 0x8000 | 0x1c00 | 0x40 | 4,
        // value 0x78 | 0x1000 | 0x8000 | 0x2000.
        {"SCRABBLE", true, 0x009c44, 0xb078},
        // O counts as 0 (22) and I as 1 (23) in the last place: address bits 0-4.
        {"AAAAAAA0", true, 0x16, 0},
        {"AAAAAAAO", true, 0x16, 0},
        {"AAAAAAAI", true, 0x17, 0},
        {"ABCDEFGU", false, 0xffffffff, 0xffff},
        {"ABCDEFGQ", false, 0xffffffff, 0xffff},
        {"oAAAAAAA", false, 0xffffffff, 0xffff},
        {"AAAAAAAi", false, 0xffffffff, 0xffff},
        {"AAAA", false, 0xffffffff, 0xffff},
    };
    for (const hand_case &c : cases) {
        SCOPED_TRACE(c.code);
        const decoded d = genie(c.code);
        EXPECT_EQ(d.ok, c.ok);
        EXPECT_EQ(d.addr, c.addr);
        EXPECT_EQ(d.value, c.value);
    }
}

struct patches : machine_test {
    temp_dir dir;

    void SetUp() override
    {
        machine_test::SetUp();
        KesuPatchesFree();
    }
    void TearDown() override
    {
        KesuPatchesFree();
        machine_test::TearDown();
    }
    int load(const std::string &text)
    {
        const std::string path = dir.file("game.pat");
        write_file(path, std::vector<u8>(text.begin(), text.end()));
        return KesuPatchesLoad(path.c_str());
    }
    kesu_patch &item(int i) { return KesuPatches[i]; }
};

TEST_F(patches, FileLinesBecomeItemsOrAreSkipped)
{
    const std::string long_name(60, 'n');
    // Over-long line: 255 characters are read; what follows on that line,
    // code-like or not, is not a line of its own.
    const std::string over_long = "ABCDEFGH " + std::string(246, 'x') + "FF0002:0001 hidden";
    ASSERT_EQ(load("ABCD-EFGH  Infinite lives AUTO\n"
                   "FF0000:0063 Start at level 99\n"
                   "  SCRABBLE indented\n"
                   "\n"
                   "12:3 too short\n"
                   "1234567:12 address of seven digits\n"
                   "FF1234:5 eight characters: Game Genie\n"
                   "FF1234:05 short value\n"
                   "ABCDEFGU no value for U\n"
                   "FF0:12345 value of five digits\n"
                   "FF0G00:0001 not hexadecimal\n"
                   "ABCD-EFGHX twelve\n"
                   "99999999 every bit\n"
                   "FFFFFE:FFFF\n"
                   "SCRABBLE\t" + long_name + "  \r\n" +
                   over_long + "\n"
                   "abcd-efgh last"),
              0);
    struct expected { const char *code, *name; u32 addr; u16 data; };
    const std::string long_kept(51, 'n');
    const expected items[] = {
        {"ABCD-EFGH", "Infinite lives AUTO", 0x3244c7, 0x8200},
        {"FF0000:0063", "Start at level 99", 0xff0000, 0x0063},
        {"FF1234:05", "short value", 0xff1234, 0x0005},
        // Codes whose value is 0xffff are codes like any other.
        {"99999999", "every bit", 0xffffff, 0xffff},
        {"FFFFFE:FFFF", "", 0xfffffe, 0xffff},
        {"SCRABBLE", long_kept.c_str(), 0x009c44, 0xb078},
        {"ABCDEFGH", nullptr, 0x3244c7, 0x8200},
        {"abcd-efgh", "last", 0x3244c7, 0x8200},
    };
    ASSERT_EQ(KesuPatchCount, int(std::size(items)));
    for (int i = 0; i < KesuPatchCount; i++) {
        SCOPED_TRACE(items[i].code);
        EXPECT_STREQ(item(i).code, items[i].code);
        if (items[i].name) {
            EXPECT_STREQ(item(i).name, items[i].name);
        }
        EXPECT_EQ(item(i).addr, items[i].addr);
        EXPECT_EQ(item(i).data, items[i].data);
        EXPECT_EQ(item(i).active, 0);
        EXPECT_EQ(item(i).orig, 0);
    }
    EXPECT_EQ(std::string(item(6).name), std::string(246, 'x').substr(0, 51));

    // Every load starts afresh; a file that cannot be opened leaves no list.
    ASSERT_EQ(load("FF0000:0001 one\n"), 0);
    EXPECT_EQ(KesuPatchCount, 1);
    EXPECT_EQ(KesuPatchesLoad(dir.file("missing.pat").c_str()), -1);
    EXPECT_EQ(KesuPatches, nullptr);
    EXPECT_EQ(KesuPatchCount, 0);
}

TEST_F(patches, ListGrowsToHoldEveryCode)
{
    std::string text;
    for (int i = 0; i < 20; i++) {
        char line[32];
        std::snprintf(line, sizeof line, "FF%04X:%04X item\n", 2 * i, 0x1000 + i);
        text += line;
    }
    ASSERT_EQ(load(text), 0);
    ASSERT_EQ(KesuPatchCount, 20);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(item(i).addr, 0xff0000u + 2 * i) << i;
        EXPECT_EQ(item(i).data, 0x1000 + i) << i;
    }
}

TEST_F(patches, ImagePatchesSwitchOffToTheOriginalWords)
{
    insert(0x8000);
    const u16 original = test_rom_word(0x1234);
    ASSERT_EQ(load("001235:1111 first, odd address, AUTO\n"
                   "001234:2222 second\n"
                   "002000:3333 third\n"),
              0);
    KesuPatchesPrepare();
    EXPECT_EQ(item(0).addr, 0x1234u);
    EXPECT_EQ(item(0).orig, original);
    EXPECT_EQ(item(0).active, 1);
    EXPECT_EQ(item(1).active, 0);
    EXPECT_EQ(item(2).orig, test_rom_word(0x2000));

    // The first item's value; the second, switched off, leaves the word to it.
    KesuPatchesApply();
    EXPECT_EQ(mem_read16(0x1234), 0x1111u);
    EXPECT_EQ(mem_read16(0x2000), test_rom_word(0x2000));

    // A later active item for the same word wins.
    item(1).active = 1;
    item(2).active = 1;
    KesuPatchesApply();
    EXPECT_EQ(mem_read16(0x1234), 0x2222u);
    EXPECT_EQ(mem_read16(0x2000), 0x3333u);

    // All off: the unpatched words come back.
    for (int i = 0; i < 3; i++) item(i).active = 0;
    KesuPatchesApply();
    EXPECT_EQ(mem_read16(0x1234), original);
    EXPECT_EQ(mem_read16(0x2000), test_rom_word(0x2000));
}

TEST_F(patches, PatchesBeyondTheImageAreWrittenOnEachApplyAndKept)
{
    insert(0x8000);
    ASSERT_EQ(load("FF0010:BEEF lives AUTO\n"), 0);
    KesuPatchesPrepare();
    KesuPatchesApply();
    EXPECT_EQ(mem_read16(0xff0010), 0xbeefu);
    mem_write16(0xff0010, 0x0001); // the game changes it
    KesuPatchesApply();
    EXPECT_EQ(mem_read16(0xff0010), 0xbeefu);
    item(0).active = 0;
    mem_write16(0xff0010, 0x0002);
    KesuPatchesApply();
    EXPECT_EQ(mem_read16(0xff0010), 0x0002u); // never undone
}

// Word writes and reads of the main CPU in Sega CD mode.
std::vector<std::pair<u32, u32>> cd_writes;
void cd_write_word(u32 a, u32 v) { cd_writes.push_back({a, v}); }
const u8 *cd_bios;
u32 cd_read_word(u32 a) { return a < 0x20000 ? mem_load16(cd_bios + (a & ~1u)) : 0x5555; }

TEST_F(patches, SegaCdModePatchesTheBiosAndWritesThroughTheMainCpuMap)
{
    std::vector<u8> record(MCD_STATE_SIZE, 0);
    mem_store16(record.data() + 0x200, 0x4e71);
    KesuHwFlags = KHW_MCD;
    Kesu.rom = record.data();
    Kesu.rom_size = 0x20000;
    cd_bios = record.data();
    m68k_main.read_word = cd_read_word;
    m68k_main.write_word = cd_write_word;
    cd_writes.clear();

    ASSERT_EQ(load("000200:ABCD bios AUTO\n"
                   "FF0010:1234 ram AUTO\n"),
              0);
    KesuPatchesPrepare();
    EXPECT_EQ(item(0).orig, 0x4e71u);
    EXPECT_EQ(item(1).orig, 0x5555u); // read through the main CPU's map of this mode
    KesuPatchesApply();
    EXPECT_EQ(mem_load16(record.data() + 0x200), 0xabcdu);
    EXPECT_EQ(cd_writes, (std::vector<std::pair<u32, u32>>{{0xff0010, 0x1234}}));
    EXPECT_EQ(Kesu.ram[0x10], 0); // not the cartridge map's RAM

    item(0).active = 0;
    KesuPatchesApply();
    EXPECT_EQ(mem_load16(record.data() + 0x200), 0x4e71u);
    KesuHwFlags = 0;
}

} // namespace
