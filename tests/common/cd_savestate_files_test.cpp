// Sega CD savestates through the frontend's files: the slot files, plain and
// gzip, saved, loaded and saved again byte for byte; a cut file refused with
// the machine as it was; the slot preview from a Sega CD savestate.

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "common/config.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "psp/emu.h"
#include "psp/menu.h"
#include "tests/common/fixture.h"
#include "tests/core/cd/mcd_fixture.h"
#include "tests/support/cd_test_machine.h"

namespace {

class CdStateFiles : public Files {
protected:
    u8 *record = nullptr;

    void SetUp() override
    {
        Files::SetUp();
        put_rom("game.bin");
        ASSERT_EQ(load("game.bin"), 1) << menu_error_msg;
        // The game's name stays; the machine becomes a Sega CD running the
        // test BIOS.
        record = cd_test_bios_insert(test_bios_path().c_str());
        ASSERT_NE(record, nullptr) << test_bios_path();
        KesuSoundRerate(0);
    }
    void TearDown() override
    {
        KesuHwFlags &= ~KHW_MCD;
        Kesu.rom = nullptr;
        std::free(record);
        Files::TearDown();
    }
    // A savestate file's content, unpacked when it is gzip.
    std::vector<u8> content(const std::string &name)
    {
        std::vector<u8> raw = bytes_of(name);
        if (raw.size() < 2 || raw[0] != 0x1f || raw[1] != 0x8b) return raw;
        std::vector<u8> out(4 << 20);
        z_stream z{};
        inflateInit2(&z, 16 + MAX_WBITS);
        z.next_in = raw.data();
        z.avail_in = uInt(raw.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        inflate(&z, Z_FINISH);
        out.resize(z.total_out);
        inflateEnd(&z);
        return out;
    }
    static std::vector<u8> record_now() { return std::vector<u8>(Kesu.rom, Kesu.rom + MCD_STATE_SIZE); }
};

TEST_F(CdStateFiles, SlotFilesSaveLoadAndSaveAgainByteForByte)
{
    for (int i = 0; i < 200; i++) KesuRunFrame();
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        set_gzip(gzip);
        state_slot = gzip ? 6 : 3;
        const std::string name = gzip ? "mds/game.6.mds.gz" : "mds/game.3.mds";
        const u8 dirty = Kesu.m.palette_dirty;
        ASSERT_EQ(emu_SaveLoad(0, 0), 0);
        const std::vector<u8> first = content(name);
        ASSERT_GT(first.size(), size_t(MCD_PRG_RAM_SIZE));
        EXPECT_EQ(std::string(first.begin(), first.begin() + 8), "KesuSMCD");

        for (int i = 0; i < 10; i++) KesuRunFrame();
        ASSERT_EQ(emu_SaveLoad(1, 0), 0);
        EXPECT_STREQ(notice_msg, "GAME LOADED  ");
        // A load marks the palette for rebuilding (a flag of Kesu.m that the
        // next drawn frame clears); it is put back as it was at the save.
        EXPECT_EQ(Kesu.m.palette_dirty, 1);
        Kesu.m.palette_dirty = dirty;
        ASSERT_EQ(emu_SaveLoad(0, 0), 0);
        const std::vector<u8> second = content(name);
        EXPECT_TRUE(second == first);
        for (int i = 0; i < 5; i++) KesuRunFrame();
    }
}

TEST_F(CdStateFiles, ACutFileIsRefusedWithTheMachineAsItWas)
{
    for (int i = 0; i < 10; i++) KesuRunFrame();
    set_gzip(false);
    state_slot = 1;
    ASSERT_EQ(emu_SaveLoad(0, 0), 0);
    std::vector<u8> file = bytes_of("mds/game.1.mds");
    file.resize(file.size() - 100);
    put_bytes("mds/game.1.mds", file);
    for (int i = 0; i < 10; i++) KesuRunFrame();
    const std::vector<u8> before = record_now();
    const std::vector<u8> ram(Kesu.ram, Kesu.ram + sizeof Kesu.ram);
    EXPECT_EQ(emu_SaveLoad(1, 0), -1);
    EXPECT_STREQ(notice_msg, "LOAD FAILED  ");
    EXPECT_TRUE(record_now() == before);
    EXPECT_TRUE(std::vector<u8>(Kesu.ram, Kesu.ram + sizeof Kesu.ram) == ram);
}

TEST_F(CdStateFiles, ThePreviewComesFromTheSegaCdSavestate)
{
    for (int i = 0; i < 10; i++) KesuRunFrame();
    for (u16 &w : Kesu.vram) w = 0x1234;
    for (u16 &w : Kesu.cram) w = 0x0246;
    set_gzip(true);
    state_slot = 0;
    ASSERT_EQ(emu_SaveLoad(0, 0), 0);
    std::memset(Kesu.vram, 0, sizeof Kesu.vram);
    std::memset(Kesu.cram, 0, sizeof Kesu.cram);
    const std::vector<u8> before = record_now();
    ASSERT_EQ(state_preview_read(state_file_name(1, 0, 0)), 0);
    EXPECT_EQ(Kesu.vram[0x4321], 0x1234);
    EXPECT_EQ(Kesu.cram[33], 0x0246);
    EXPECT_TRUE(record_now() == before);
}

} // namespace
