// Savestate and battery-RAM files: their names, a savestate saved and
// loaded back (plain and gzip), a failed write that keeps the old file, the
// battery RAM trimmed, refused when all zero and kept marked on a failed
// write, the Sega CD backup RAM with and without the RAM cartridge, and the
// preview read.

#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/config.h"
#include "common/loader.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "psp/emu.h"
#include "psp/menu.h"
#include "tests/common/fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs emu_SaveLoad against real files in the fixture's directory and checks both the bytes on
// disk and the state in memory. Its first argument picks load or save, its second savestate or
// battery RAM; state_file_name takes the same two and a slot. A game is loaded first, because file
// names derive from rom_file_name and the battery RAM belongs to that game. The fixtures stack:
// States loads the game, Battery adds access to KesuSram, and BackupRam swaps a Sega CD record in
// over the loaded game. All this state is global, so BackupRam restores what it replaced before
// the base teardown.
class States : public Files {
protected:
    void SetUp() override
    {
        Files::SetUp();
        put_rom("game.bin");
        // A failed assertion in SetUp makes googletest skip the test body, so no test runs without
        // its game.
        ASSERT_EQ(load("game.bin"), 1) << menu_error_msg;
    }
};

// While it lives, no file can grow (writes fail as on a full disk).
class full_disk {
public:
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. The signal is
    // therefore ignored before the limit drops, and the write fails with EFBIG instead. The limit
    // covers the whole process, so keep the object's scope tight around the call under test.
    full_disk()
    {
        getrlimit(RLIMIT_FSIZE, &old_limit);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = old_limit;
        // Only the soft limit goes to 0. The hard limit stays, since an unprivileged process that
        // lowered it could not raise it again in the destructor.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~full_disk()
    {
        // The limit goes back before the handler, so no write can meet the limit while the
        // signal's default action is in force.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
    }

private:
    rlimit old_limit;
    void (*old_handler)(int);
};

// Slots 3 and 9 put their number into the name, while slots 0 and 10 give the plain name. The gzip
// setting only adds the .gz suffix, and the Sega CD flag moves battery RAM from srm/ to brm/.
TEST_F(States, SlotFilesAreNamedAfterTheGame)
{
    struct named {
        bool gzip;
        int slot;
        const char *name;
    };
    for (const named &n : {named{true, 0, "mds/game.mds.gz"}, named{true, 3, "mds/game.3.mds.gz"},
                           named{false, 3, "mds/game.3.mds"}, named{false, 9, "mds/game.9.mds"},
                           named{false, 10, "mds/game.mds"}}) {
        set_gzip(n.gzip);
        EXPECT_STREQ(state_file_name(0, 0, n.slot), n.name);
    }
    EXPECT_STREQ(state_file_name(0, 1, 0), "srm/game.srm");
    KesuHwFlags |= KHW_MCD;
    EXPECT_STREQ(state_file_name(0, 1, 0), "brm/game.brm");
    KesuHwFlags &= ~KHW_MCD;

    // The names grow with the game's name: nothing is cut.
    const std::string long_base(600, 'n');
    // The path takes 10 + 600 + 4 characters and a terminator, so rom_file_name must hold at least
    // 615 bytes or snprintf would cut it and the comparison below would fail. Directory and
    // extension are dropped from the savestate's name.
    std::snprintf(rom_file_name, sizeof rom_file_name, "ms0:/ROMS/%s.bin", long_base.c_str());
    set_gzip(true);
    EXPECT_EQ(std::string(state_file_name(0, 0, 7)), "mds/" + long_base + ".7.mds.gz");
    set_gzip(false);
    EXPECT_EQ(emu_SaveLoad(0, 0), -1) << "the host cannot make so long a name";
    EXPECT_STREQ(notice_msg, "SAVE FAILED  ");
}

// With the load argument set, state_file_name looks for a file that exists and returns nullptr
// when it finds none, where for saving it just builds the name.
TEST_F(States, LoadingLooksInTheWorkingDirectoryAndForUncompressedFiles)
{
    set_gzip(true);
    EXPECT_EQ(state_file_name(1, 0, 3), nullptr);
    EXPECT_EQ(state_slot_used(3), 0);
    // An older uncompressed savestate of the slot.
    set_gzip(false);
    state_slot = 3;
    ASSERT_EQ(emu_SaveLoad(0, 0), 0);
    set_gzip(true);
    EXPECT_STREQ(state_file_name(1, 0, 3), "mds/game.3.mds");
    EXPECT_EQ(state_slot_used(3), 1);
    EXPECT_EQ(emu_SaveLoad(1, 0), 0) << "read through the standard calls";
    EXPECT_STREQ(notice_msg, "GAME LOADED  ");

    // Beside the program rather than in mds/.
    fs::rename(dir + "/mds/game.3.mds", dir + "/game.3.mds.gz");
    // Only the lookup is tested here, so it does not matter that the renamed file holds
    // uncompressed data under a .gz name.
    EXPECT_STREQ(state_file_name(1, 0, 3), "game.3.mds.gz");
    put_bytes("game.srm", {1});
    EXPECT_STREQ(state_file_name(1, 1, 0), "game.srm");
    // Both files exist now, and the one in srm/ wins over the one in the working directory.
    put_bytes("srm/game.srm", {2});
    EXPECT_STREQ(state_file_name(1, 1, 0), "srm/game.srm");
}

// What the tests compare of the machine.
struct machine_view {
    std::vector<u8> ram, vram, zram, cram;
    u32 dreg[8], areg[8], pc, sr;

    // Copies the contents, so the view stays valid when the machine changes. The video memories
    // are read as bytes because sizeof counts bytes while their elements are 16 bits wide.
    static machine_view take()
    {
        machine_view v;
        v.ram.assign(Kesu.ram, Kesu.ram + sizeof Kesu.ram);
        const u8 *vram = reinterpret_cast<const u8 *>(Kesu.vram);
        v.vram.assign(vram, vram + sizeof Kesu.vram);
        v.zram.assign(Kesu.zram, Kesu.zram + sizeof Kesu.zram);
        const u8 *cram = reinterpret_cast<const u8 *>(Kesu.cram);
        v.cram.assign(cram, cram + sizeof Kesu.cram);
        std::memcpy(v.dreg, m68k_main.dreg, sizeof v.dreg);
        std::memcpy(v.areg, m68k_main.areg, sizeof v.areg);
        v.pc = m68k_main.pc;
        v.sr = m68k_main.sr;
        return v;
    }
    bool operator==(const machine_view &o) const
    {
        return ram == o.ram && vram == o.vram && zram == o.zram && cram == o.cram &&
               !std::memcmp(dreg, o.dreg, sizeof dreg) && !std::memcmp(areg, o.areg, sizeof areg) && pc == o.pc &&
               sr == o.sr;
    }
};

// The XORs and the addition change the registers whatever they held, so the result differs from an
// earlier view even if a memory already contained its fill pattern.
void scribble_machine(void)
{
    std::memset(Kesu.ram, 0x55, sizeof Kesu.ram);
    std::memset(Kesu.vram, 0x66, sizeof Kesu.vram);
    std::memset(Kesu.zram, 0x77, sizeof Kesu.zram);
    std::memset(Kesu.cram, 0x0e, sizeof Kesu.cram);
    m68k_main.dreg[3] ^= 0x12345678;
    m68k_main.areg[6] ^= 0x10;
    m68k_main.pc += 0x40;
}

// Each pass saves, wrecks the machine, and loads. The two passes use different slots, so the gzip
// load cannot pick up the plain file of the pass before.
TEST_F(States, ASavedStateLoadsBackTheMachinePlainOrCompressed)
{
    for (int i = 0; i < 40; i++) KesuRunFrame();
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        set_gzip(gzip);
        state_slot = gzip ? 5 : 4;
        ASSERT_EQ(emu_SaveLoad(0, 0), 0);
        EXPECT_STREQ(notice_msg, "GAME SAVED   ");
        const std::string name = gzip ? "mds/game.5.mds.gz" : "mds/game.4.mds";
        const std::vector<u8> file = bytes_of(name);
        ASSERT_GT(file.size(), 4u);
        if (gzip) {
            // 0x1f 0x8b are the two bytes every gzip stream starts with; the plain file starts
            // with the core's own signature.
            EXPECT_EQ(file[0], 0x1f);
            EXPECT_EQ(file[1], 0x8b);
        } else {
            EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "Kesu");
        }
        EXPECT_FALSE(exists(name + ".tmp"));
        EXPECT_TRUE(log_text().find("saveLoad (0, 0): " + name + "\n") != std::string::npos);

        const machine_view saved = machine_view::take();
        scribble_machine();
        ASSERT_FALSE(machine_view::take() == saved);
        // Cleared first, so that the 1 expected below can only come from the load, which must have
        // the palette rebuilt from the restored colours.
        Kesu.m.palette_dirty = 0;
        ASSERT_EQ(emu_SaveLoad(1, 0), 0);
        EXPECT_STREQ(notice_msg, "GAME LOADED  ");
        EXPECT_TRUE(machine_view::take() == saved);
        EXPECT_EQ(Kesu.m.palette_dirty, 1);
        for (int i = 0; i < 10; i++) KesuRunFrame();
    }
}

TEST_F(States, AMissingOrDamagedFileIsALoadFailure)
{
    state_slot = 7;
    EXPECT_EQ(emu_SaveLoad(1, 0), -1);
    EXPECT_STREQ(notice_msg, "LOAD FAILED (missing file)");

    set_gzip(false);
    // The signature is right but the data ends after two more bytes, so the load has to fail
    // without touching the compared parts of the machine.
    put_bytes("mds/game.7.mds", {'K', 'e', 's', 'u', 0, 0});
    const machine_view before = machine_view::take();
    EXPECT_EQ(emu_SaveLoad(1, 0), -1);
    EXPECT_STREQ(notice_msg, "LOAD FAILED  ");
    EXPECT_TRUE(machine_view::take() == before);
}

// The core reads a state only as far as it needs: the gzip trailer (CRC
// and length) is checked on its own, for the load and for the preview.
TEST_F(States, ACompressedStateWithAMissingOrWrongTrailerIsRefused)
{
    for (int i = 0; i < 20; i++) KesuRunFrame();
    set_gzip(true);
    state_slot = 6;
    ASSERT_EQ(emu_SaveLoad(0, 0), 0);
    const std::string name = "mds/game.6.mds.gz";
    const std::vector<u8> whole = bytes_of(name);
    ASSERT_GT(whole.size(), 8u);
    for (int i = 0; i < 5; i++) KesuRunFrame();  // the machine moves on from the saved state
    struct damage {
        const char *what;
        size_t cut;      // bytes cut off the end
        size_t flipped;  // a byte this far from the end changed (0: none)
    };
    for (const damage &d : {damage{"no trailer", 8, 0}, damage{"no length", 4, 0}, damage{"half a length", 2, 0},
                            damage{"wrong CRC", 0, 8}, damage{"wrong length", 0, 3}}) {
        SCOPED_TRACE(d.what);
        std::vector<u8> file(whole.begin(), whole.end() - std::ptrdiff_t(d.cut));
        // Counted from the end, 8 is the first byte of the CRC and 3 the second byte of the
        // length. Flipping 0x10 there changes the length by 0x1000, or 4096 bytes.
        if (d.flipped) file[file.size() - d.flipped] ^= 0x10;
        put_bytes(name, file);
        const machine_view before = machine_view::take();
        EXPECT_EQ(emu_SaveLoad(1, 0), -1);
        EXPECT_STREQ(notice_msg, "LOAD FAILED  ");
        EXPECT_TRUE(machine_view::take() == before);
        EXPECT_EQ(state_preview_read(name.c_str()), -1);
    }
    // The undamaged bytes load again, which shows that the refusals came from the damage and not
    // from the slot or the name.
    put_bytes(name, whole);
    EXPECT_EQ(emu_SaveLoad(1, 0), 0);
    EXPECT_EQ(state_preview_read(name.c_str()), 0);
}

TEST_F(States, AFailedWriteLeavesTheOldFileIntact)
{
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        set_gzip(gzip);
        state_slot = 2;
        ASSERT_EQ(emu_SaveLoad(0, 0), 0);
        const std::string name = gzip ? "mds/game.2.mds.gz" : "mds/game.2.mds";
        const std::vector<u8> old = bytes_of(name);
        // Moves the machine on, so that a save which wrongly replaced the file would be likely to
        // leave different bytes.
        for (int i = 0; i < 5; i++) KesuRunFrame();

        // The temporary file cannot be made ...
        fs::create_directory(dir + "/" + name + ".tmp");
        EXPECT_EQ(emu_SaveLoad(0, 0), -1);
        EXPECT_STREQ(notice_msg, "SAVE FAILED  ");
        EXPECT_EQ(bytes_of(name), old);
        fs::remove(dir + "/" + name + ".tmp");

        // ... or the disk fills up while it is written.
        notice_msg[0] = 0;
        {
            full_disk full;
            EXPECT_EQ(emu_SaveLoad(0, 0), -1);
        }
        EXPECT_STREQ(notice_msg, "SAVE FAILED  ");
        EXPECT_EQ(bytes_of(name), old);
        // symlink_status does not follow links, so even a dangling link left under that name would
        // be found.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/" + name + ".tmp")));
    }
}

// The save goes to the current state_slot but the preview asks for slot 0, so both must name the
// same file. The expected values are taken once: the second pass saves the video memories that the
// first preview put back, so an error in the first carries over.
TEST_F(States, ThePreviewReadsTheVideoMemoriesOfASavestate)
{
    for (int i = 0; i < 40; i++) KesuRunFrame();
    const std::vector<u16> vram(Kesu.vram, Kesu.vram + 0x8000);
    const std::vector<u16> cram(Kesu.cram, Kesu.cram + 64), vsram(Kesu.vsram, Kesu.vsram + 64);
    const kesu_video video = Kesu.video;
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        set_gzip(gzip);
        ASSERT_EQ(emu_SaveLoad(0, 0), 0);
        std::memset(Kesu.vram, 0, sizeof Kesu.vram);
        std::memset(Kesu.cram, 0, sizeof Kesu.cram);
        std::memset(Kesu.vsram, 0, sizeof Kesu.vsram);
        std::memset(&Kesu.video, 0, sizeof Kesu.video);
        // Taken after the video memories are cleared and before the preview, since work RAM is in
        // the file too and must not be read from it.
        const std::vector<u8> ram_before(Kesu.ram, Kesu.ram + sizeof Kesu.ram);
        ASSERT_EQ(state_preview_read(state_file_name(1, 0, 0)), 0);
        EXPECT_EQ(std::vector<u16>(Kesu.vram, Kesu.vram + 0x8000), vram);
        EXPECT_EQ(std::vector<u16>(Kesu.cram, Kesu.cram + 64), cram);
        EXPECT_EQ(std::vector<u16>(Kesu.vsram, Kesu.vsram + 64), vsram);
        EXPECT_EQ(std::memcmp(&Kesu.video, &video, sizeof video), 0);
        EXPECT_EQ(std::vector<u8>(Kesu.ram, Kesu.ram + sizeof Kesu.ram), ram_before) << "only the video memories";
    }
    EXPECT_EQ(state_preview_read("mds/missing.mds"), -1);
}

// ---------------------------------------------------------------------------
// Battery RAM

class Battery : public States {
protected:
    // A failed assertion here only leaves this helper; the calling test would go on.
    void fill(u8 value)
    {
        ASSERT_NE(KesuSram.data, nullptr);
        std::memset(KesuSram.data, value, KesuSram.size);
    }
    std::vector<u8> memory() const { return std::vector<u8>(KesuSram.data, KesuSram.data + KesuSram.size); }
};

TEST_F(Battery, SaveRamIsWrittenWithoutItsTrailingZerosAndReadBack)
{
    ASSERT_NE(KesuSram.data, nullptr) << "the test game declares save RAM";
    const u32 size = KesuSram.size;
    // The pattern has zeros inside as well: i = 73 gives 512, whose low byte is 0. Trimming must
    // stop at the last nonzero byte, so the byte just before the 100 cleared ones has to be
    // nonzero for the size check to hold.
    for (u32 i = 0; i < size; i++) KesuSram.data[i] = u8(i * 7 + 1);
    std::memset(KesuSram.data + size - 100, 0, 100);
    const std::vector<u8> written = memory();
    KesuSram.changed = 1;
    ASSERT_EQ(emu_SaveLoad(0, 1), 0);
    EXPECT_EQ(KesuSram.changed, 0);
    const std::vector<u8> file = bytes_of("srm/game.srm");
    EXPECT_EQ(file.size(), size - 100);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), written.begin()));

    fill(0xee);
    ASSERT_EQ(emu_SaveLoad(1, 1), 0);
    // The load does not clear what lies beyond the file's end, so the trimmed 100 bytes keep the
    // 0xee fill instead of turning back to zero.
    std::vector<u8> expected(written.begin(), written.end() - 100);
    expected.insert(expected.end(), 100, 0xee);
    EXPECT_EQ(memory(), expected);
}

TEST_F(Battery, AShortFileFillsTheStartAndALongOneOnlyTheMemory)
{
    put_bytes("srm/game.srm", {1, 2, 3});
    fill(0x77);
    ASSERT_EQ(emu_SaveLoad(1, 1), 0);
    EXPECT_EQ(KesuSram.data[0], 1);
    EXPECT_EQ(KesuSram.data[2], 3);
    EXPECT_EQ(KesuSram.data[3], 0x77);
    EXPECT_EQ(KesuSram.data[KesuSram.size - 1], 0x77);

    put_bytes("srm/game.srm", std::vector<u8>(KesuSram.size + 5000, 0x42));
    ASSERT_EQ(emu_SaveLoad(1, 1), 0);
    EXPECT_EQ(memory(), std::vector<u8>(KesuSram.size, 0x42));

    fs::remove(dir + "/srm/game.srm");
    EXPECT_EQ(emu_SaveLoad(1, 1), -1) << "a missing file, silently";
}

// Trimming would leave nothing of such memory. The save reports success and clears the changed
// mark, yet the file keeps its contents.
TEST_F(Battery, AllZeroMemoryLeavesTheOldFileAsItWas)
{
    put_bytes("srm/game.srm", {9, 9, 9});
    fill(0);
    KesuSram.changed = 1;
    ASSERT_EQ(emu_SaveLoad(0, 1), 0);
    EXPECT_EQ(bytes_of("srm/game.srm"), (std::vector<u8>{9, 9, 9}));
    EXPECT_EQ(KesuSram.changed, 0);
}

TEST_F(Battery, AFailedWriteKeepsTheOldFileAndTheMemoryMarkedChanged)
{
    put_bytes("srm/game.srm", {9, 9, 9});
    fill(0x31);
    KesuSram.changed = 1;
    {
        full_disk full;
        EXPECT_EQ(emu_SaveLoad(0, 1), -1);
    }
    EXPECT_EQ(KesuSram.changed, 1);
    EXPECT_EQ(bytes_of("srm/game.srm"), (std::vector<u8>{9, 9, 9}));
    EXPECT_STREQ(notice_msg, "SRAM/BRAM WRITE FAILED");
    EXPECT_STREQ(menu_error_msg, "SRAM/BRAM WRITE FAILED");

    // Leaving the game tries again, and then it works.
    run_frames(1);
    EXPECT_EQ(KesuSram.changed, 0);
    EXPECT_EQ(bytes_of("srm/game.srm"), memory());
}

TEST_F(Battery, TheGameLoadReadsItsBatteryFile)
{
    std::vector<u8> saved(KesuSram.size, 0);
    saved[0] = 0xa5;
    // A nonzero last byte makes the check cover the full size of the save RAM, not just its start.
    saved[KesuSram.size - 1] = 0x5a;
    put_bytes("srm/game.srm", saved);
    put_rom("other.bin");
    ASSERT_EQ(load("other.bin"), 1);
    ASSERT_EQ(load("game.bin"), 1);
    EXPECT_EQ(memory(), saved);
}

// The Sega CD's backup RAM, in a Sega CD record made here (the Sega CD
// itself stands in its least form).
class BackupRam : public Battery {
protected:
    u8 *record = nullptr;
    u8 *saved_rom = nullptr;
    kesu_sram saved_sram{};

    void SetUp() override
    {
        Battery::SetUp();
        saved_rom = Kesu.rom;
        saved_sram = KesuSram;
        record = static_cast<u8 *>(std::calloc(MCD_STATE_SIZE, 1));
        Kesu.rom = record;
        KesuHwFlags |= KHW_MCD;
        // Without a buffer the save sees no cartridge, and the loaded game's own save RAM cannot
        // be overwritten by these tests.
        KesuSram.data = nullptr;
        KesuSram.size = 0;
    }
    void TearDown() override
    {
        // Frees the buffer from ram_cart_on. If that was not called the pointer is null, which
        // free accepts; the loaded game's own buffer is not freed here.
        if (KesuSram.data != saved_sram.data) std::free(KesuSram.data);
        KesuSram = saved_sram;
        KesuHwFlags &= ~KHW_MCD;
        KesuOptions &= ~KOPT_MCD_RAMCART;
        // The ROM pointer goes back before the record is freed, so the base teardown does not meet
        // a dangling pointer.
        Kesu.rom = saved_rom;
        std::free(record);
        Battery::TearDown();
    }
    void ram_cart_on()
    {
        KesuOptions |= KOPT_MCD_RAMCART;
        // 0x12000 is 73728 bytes: 0x2000 for the internal backup RAM's place at the front, then
        // 0x10000 for the cartridge.
        KesuSram.data = static_cast<u8 *>(std::calloc(0x12000, 1));
        KesuSram.size = 0x12000;
    }
    u8 *bram() { return mcd_bram(); }
};

TEST_F(BackupRam, TheRamCartridgeFollowsTheInternalBackupRam)
{
    ASSERT_NE(bram(), nullptr);
    // Setting the low bit keeps every byte nonzero, so nothing is trimmed and the file has the
    // full internal size.
    for (u32 i = 0; i < MCD_BRAM_SIZE; i++) bram()[i] = u8(i | 1);
    ASSERT_EQ(emu_SaveLoad(0, 1), 0);
    EXPECT_EQ(bytes_of("brm/game.brm"), std::vector<u8>(bram(), bram() + MCD_BRAM_SIZE));

    ram_cart_on();
    std::memset(KesuSram.data + MCD_BRAM_SIZE, 0xc3, 0x10000);
    ASSERT_EQ(emu_SaveLoad(0, 1), 0);
    const std::vector<u8> file = bytes_of("brm/game.brm");
    ASSERT_EQ(file.size(), 73728u);
    // The front of the cartridge buffer was left at zero, so these bytes must have come from the
    // internal backup RAM.
    EXPECT_TRUE(std::equal(bram(), bram() + MCD_BRAM_SIZE, file.begin()));
    EXPECT_EQ(file.back(), 0xc3);

    // Loading puts the first 8 KB into the internal backup RAM.
    std::memset(bram(), 0, MCD_BRAM_SIZE);
    std::memset(KesuSram.data, 0, KesuSram.size);
    ASSERT_EQ(emu_SaveLoad(1, 1), 0);
    EXPECT_TRUE(std::equal(bram(), bram() + MCD_BRAM_SIZE, file.begin()));
    EXPECT_EQ(KesuSram.data[0x11fff], 0xc3);
}

TEST_F(BackupRam, AShorterBackupRamLeavesNoStaleTail)
{
    std::memset(bram(), 0x11, MCD_BRAM_SIZE);
    ASSERT_EQ(emu_SaveLoad(0, 1), 0);
    // Clears the upper half of the 0x2000 bytes, so the second file must shrink to 0x1000 and not
    // keep the first one's end.
    std::memset(bram() + 0x1000, 0, 0x1000);
    ASSERT_EQ(emu_SaveLoad(0, 1), 0);
    EXPECT_EQ(bytes_of("brm/game.brm"), std::vector<u8>(0x1000, 0x11));

    // After a RAM cartridge file the cartridge's part is kept, behind the
    // whole internal backup RAM as it is now.
    std::vector<u8> with_cart(0x12000, 0x22);
    put_bytes("brm/game.brm", with_cart);
    // No cartridge is present, but the file is longer than the internal backup RAM. Its zero upper
    // half must be written out this time: trimmed, it would move the cartridge's part away from
    // offset 0x2000.
    ASSERT_EQ(emu_SaveLoad(0, 1), 0);
    std::vector<u8> expected(bram(), bram() + MCD_BRAM_SIZE);
    expected.insert(expected.end(), 0x10000, 0x22);
    EXPECT_EQ(bytes_of("brm/game.brm"), expected);
}

// The record comes from calloc, so its backup RAM is already all zero and needs no filling.
TEST_F(BackupRam, AllZeroBackupRamIsNotWritten)
{
    put_bytes("brm/game.brm", {5, 5});
    ASSERT_EQ(emu_SaveLoad(0, 1), 0);
    EXPECT_EQ(bytes_of("brm/game.brm"), (std::vector<u8>{5, 5}));
}

}  // namespace
