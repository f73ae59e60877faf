// The game-loading road over the names a user may choose: cartridge images
// (plain, in a ZIP, interleaved), names that are refused, movie and patch
// files naming their game, Sega CD discs with their region and BIOS, and
// what stays loaded after each kind of failure.

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/config.h"
#include "common/files.h"
#include "common/loader.h"
#include "common/movie.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/patch.h"
#include "psp/emu.h"
#include "psp/menu.h"
#include "psp/mp3.h"
#include "tests/common/fixture.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/interleave.h"

namespace {

// A Sega CD BIOS stand-in: 128 KB with its vectors; "BOOT" in the header
// when it is to be recognised as a BIOS on its own.
std::vector<u8> bios_image(bool signed_boot)
{
    // Vectors are big-endian, so byte 6 at 0x02 makes the long at 4 read 0x00000200, the start
    // address.
    std::vector<u8> b(0x20000, 0);
    b[2] = 0x10;  // stack 0x00100000 ... start 0x000200
    b[6] = 0x02;
    if (signed_boot) std::memcpy(&b[0x124], "BOOT", 4);
    return b;
}

// The first sector of a disc image: the system name at 0 (ISO) or 16
// (BIN), the region byte at 0x20b or 0x21b.
std::vector<u8> disc_image(bool bin, u8 region, bool lower_case = false)
{
    // A raw BIN sector has 2352 bytes, with 16 bytes of sync and header before the user data, so
    // each field moves by 16 against the 2048-byte ISO sector. Either buffer holds exactly one
    // sector, which is why the boot test expects a track length of 1.
    std::vector<u8> d(bin ? 2352 : 2048, 0);
    const size_t at = bin ? 16 : 0;
    std::memcpy(&d[at], lower_case ? "segadiscsystem" : "SEGADISCSYSTEM", 14);
    d[at + 0x20b] = region;
    return d;
}

// A GMV movie of the given frames (3 bytes each).
std::vector<u8> movie_file(const std::vector<u8> &frames, char version = 'A', char pads = '3', u8 flags = 0)
{
    // A 64-byte header, then the frames: one frame makes a file of 67 bytes.
    std::vector<u8> m(64 + frames.size(), 0);
    std::memcpy(m.data(), "Gens Movie TEST", 15);
    m[15] = (u8)version;
    m[20] = (u8)pads;
    m[22] = flags;
    const char comment[] = "a recorded run, with a comment longer than thirty characters";
    // The 40 bytes fill offsets 24 to 63, right up to the first frame, and leave no terminator. A
    // reader has to bound the comment itself; the notice checked further down shows its first 30
    // characters.
    std::memcpy(&m[24], comment, 40);
    std::copy(frames.begin(), frames.end(), m.begin() + 64);
    return m;
}

// Each test starts with game.bin on the memory stick but not yet loaded, so a test that needs a
// running game loads it first.
class Road : public Files {
protected:
    void SetUp() override
    {
        Files::SetUp();
        put_rom("game.bin");
    }
    // This is a copy, because the next successful load may replace the buffer behind rom_data.
    std::vector<u8> loaded_image() const { return std::vector<u8>(rom_data, rom_data + rom_size); }
    // Matches a fragment anywhere in the log text. A caller ends its text with a newline to pin
    // the end of a line, or leaves it open, as with "KesuCartInsert(".
    bool logged(const std::string &line) { return log_text().find(line) != std::string::npos; }
};

TEST_F(Road, CartridgeImagesPlainZippedAndInterleavedLoadTheSameGame)
{
    ASSERT_EQ(load("game.bin"), 1) << menu_error_msg;
    // The other forms are compared with the image in memory rather than with the file, since what
    // counts is that each road ends in the same loaded bytes.
    const std::vector<u8> reference = loaded_image();
    ASSERT_EQ(reference.size(), 131072u);

    const std::vector<u8> plain = bytes_of("game.bin");
    put_bytes("game.smd", interleave(plain));
    put_bytes("zipped.bin", plain);
    // The archive is game.zip while its entry is zipped.bin. The names checked below must stay
    // those the user chose, so the entry's name may not show up in rom_file_name or last_rom_file.
    ASSERT_EQ(std::system(("cd '" + dir + "' && zip -q -X game.zip zipped.bin").c_str()), 0);
    put_bytes("GAME2.BIN", plain);

    for (const char *name : {"game.smd", "game.zip", "GAME2.BIN", "ms0:/game.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(load(name), 1) << menu_error_msg;
        EXPECT_EQ(loaded_image(), reference);
        // The core keeps its own pointer to the image, so it has to follow rom_data on every load.
        EXPECT_EQ(Kesu.rom, rom_data);
        EXPECT_STREQ(rom_file_name, name);
        EXPECT_STREQ(current_config.last_rom_file, name);
        EXPECT_STREQ(notice_msg, "NTSC SYSTEM / 60 FPS");
        EXPECT_NE(notice_time, 0u);
        EXPECT_EQ(Kesu.m.frame_counter, 0u);
        EXPECT_FALSE(KesuHwFlags & KHW_MCD);
    }
    EXPECT_TRUE(logged("emu_ReloadRom(game.smd)\n"));
    EXPECT_TRUE(logged("KesuCartInsert("));
}

TEST_F(Road, AFileThatIsNoUsableGameKeepsTheRunningOne)
{
    ASSERT_EQ(load("game.bin"), 1) << menu_error_msg;
    // The address is kept, not the bytes: a refusal must leave this very buffer in place, because
    // the core's pointer refers to it.
    const u8 *running = rom_data;
    // With compression off the savestate is a plain file. Its copy, state.bin, has a name that
    // gives nothing away, so it must be refused by its content.
    current_config.emu_opt &= ~EOPT_GZIP_SAVES;
    ASSERT_EQ(emu_SaveLoad(0, 0), 0);  // mds/game.mds
    put_bytes("state.bin", bytes_of("mds/game.mds"));
    // Two sizes, two refusals: 256 bytes end in "Not a ROM selected.", while 512 bytes get as far
    // as KesuCartLoad() and fail there.
    put_bytes("tiny.bin", std::vector<u8>(256, 0x4e));
    put_bytes("header.bin", std::vector<u8>(512, 0x4e));
    std::vector<u8> far_start = bytes_of("game.bin");
    far_start[5] = 0x10;  // start address 0x10xxxx, past the image
    put_bytes("far.bin", far_start);
    put_bytes("nogame.gmv", movie_file({0xff, 0xff, 0xff}));
    // game.bin exists, so the magic alone can be the reason this movie is refused.
    std::vector<u8> wrong_magic = movie_file({0xff, 0xff, 0xff});
    wrong_magic[5] = 'X';
    put_bytes("game.bin.gmv", wrong_magic);
    // One byte less leaves 66 bytes, which end inside the first 3-byte frame. There is no
    // other.bin, so the message expected for it also shows that the movie is checked before its
    // game is looked for.
    std::vector<u8> short_movie = movie_file({0xff, 0xff, 0xff});
    short_movie.pop_back();
    put_bytes("other.bin.gmv", short_movie);
    put_bytes("nogame.pat", {'F', 'F', '0', '0', '0', '0', ':', '0', '0', '0', '1', '\n'});
    put_bytes("disc.iso", disc_image(false, 0x64));

    struct refused {
        const char *name, *message;
    };
    // The save names are refused by name alone: this test writes no game.srm and no state in slot
    // 3, yet their message differs from that of missing.bin. The disc comes last and fails for
    // want of a BIOS, after its region was read.
    const refused cases[] = {
        {"game.srm", "Not a ROM selected."},
        {"GAME.SRM", "Not a ROM selected."},
        {"mds/game.mds", "Not a ROM selected."},
        {"mds/game.3.mds.gz", "Not a ROM selected."},
        {"missing.bin", "Failed to open rom."},
        {"tiny.bin", "Not a ROM selected."},
        {"header.bin", "KesuCartLoad() failed."},
        {"state.bin", "Not a ROM selected."},
        {"far.bin", "Not a ROM selected."},
        {"missing.gmv", "Failed to open movie."},
        {"game.bin.gmv", "Invalid GMV file."},
        {"other.bin.gmv", "Invalid GMV file."},
        {"nogame.gmv", "Could't find a ROM for movie."},
        {"nogame.pat", "Could't find a ROM to patch."},
        {"disc.iso", "no EU BIOS files found, read docs"},
    };
    for (const refused &r : cases) {
        SCOPED_TRACE(r.name);
        // Cleared for each case, so that a message left by the case before cannot pass for this
        // one's.
        menu_error_msg[0] = 0;
        // A marker value: a refused load that had brought in other settings without restoring
        // these would lose the 2.
        current_config.frameskip = 2;  // the settings of the running game
        KesuRegionOverride = 0;
        EXPECT_EQ(load(r.name), 0);
        EXPECT_STREQ(menu_error_msg, r.message);
        // The running game is there as it was, under its own name.
        EXPECT_EQ(rom_data, running);
        EXPECT_EQ(Kesu.rom, running);
        // load() has already written the refused name into rom_file_name, so finding "game.bin"
        // here means the loader put the old name back.
        EXPECT_STREQ(rom_file_name, "game.bin");
        EXPECT_EQ(current_config.frameskip, 2);
        EXPECT_FALSE(KesuHwFlags & KHW_MCD);
        EXPECT_EQ(movie_data, nullptr);
        EXPECT_EQ(KesuPatches, nullptr);
    }
    EXPECT_TRUE(logged("KesuCartLoad() failed.\n"));
    EXPECT_TRUE(logged("no EU BIOS files found, read docs\n"));
    // The core's reasons for what it would not take as a game.
    EXPECT_TRUE(logged(": image of 256 bytes, no more than the 512-byte header\n"));
    EXPECT_TRUE(logged(": a savestate, not an image\n"));
    EXPECT_TRUE(logged("lies past the image's 131072 bytes\n"));
    EXPECT_TRUE(logged(": image of 512 bytes refused\n"));
}

TEST_F(Road, MovieAndPatchFilesNameTheirGame)
{
    // The game's name is the movie's name without its last extension: game.bin.gmv gives game.bin.
    put_bytes("game.bin.gmv", movie_file({0xff, 0xff, 0xff}));
    ASSERT_EQ(load("game.bin.gmv"), 1) << menu_error_msg;
    EXPECT_STREQ(rom_file_name, "game.bin");
    EXPECT_NE(movie_data, nullptr);
    EXPECT_STREQ(notice_msg, "MOVIE: a recorded run, with a comment");

    // game.gmv plays a file named game, when there is one.
    put_bytes("game.gmv", movie_file({0xff, 0xff, 0xff}));
    // Cutting game.gmv leaves "game", which does not exist yet. The load fails although game.bin
    // is there, so no other extension is tried.
    EXPECT_EQ(load("game.gmv"), 0);
    EXPECT_STREQ(menu_error_msg, "Could't find a ROM for movie.");
    put_rom("game");
    ASSERT_EQ(load("game.gmv"), 1) << menu_error_msg;
    EXPECT_STREQ(rom_file_name, "game");

    // A plain load ends the movie.
    ASSERT_EQ(load("game.bin"), 1);
    EXPECT_EQ(movie_data, nullptr);
    EXPECT_FALSE(KesuOptions & KOPT_MOVIE);

    // The line gives an address, a 16-bit word and a description. The description contains AUTO,
    // and the patch is expected to be active straight after the load, with no step in the menu.
    const std::string patch = "000300:4E71 a no-op AUTO\n";
    put_bytes("game.bin.pat", std::vector<u8>(patch.begin(), patch.end()));
    ASSERT_EQ(load("game.bin.pat"), 1) << menu_error_msg;
    EXPECT_STREQ(rom_file_name, "game.bin");
    ASSERT_NE(KesuPatches, nullptr);
    EXPECT_EQ(KesuPatches[0].active, 1);
    u16 word;
    // The word is read in the host's byte order, so the loaded image must hold its words that way:
    // on a little-endian host the bytes at 0x300 are 71 4E. memcpy reads it without assuming
    // alignment.
    std::memcpy(&word, rom_data + 0x300, 2);
    EXPECT_EQ(word, 0x4e71);
}

// One boot: the disc and BIOS to put on the memory stick, then the log text that must name the
// region and the BIOS chosen.
struct disc_case {
    const char *what;
    bool bin;
    u8 region;
    s32 game_override;  // region_override in the disc's own configuration file
    const char *bios;   // the BIOS file present
    const char *logged_region, *logged_bios;
};

TEST_F(Road, ADiscBootsTheBiosOfItsRegion)
{
    // Region byte 0x64 is Europe, 0xa1 Japan and 0x55 USA, and 0x00 falls back to USA. In the
    // fourth case the disc says Japan, but the override of 8 turns it into Europe and so changes
    // the BIOS that is looked for.
    const disc_case cases[] = {
        {"ISO Europe", false, 0x64, 0, "eu_mcd1_9210.bin", "detected ISO Sega/Mega CD image with EU region\n", "eu_mcd1_9210.bin"},
        {"BIN Japan", true, 0xa1, 0, "jp_mcd1_9112.bin", "detected BIN Sega/Mega CD image with JAP region\n", "jp_mcd1_9112.bin"},
        {"BIN USA by default", true, 0x00, 0, "us_scd1_9210.bin", "detected BIN Sega/Mega CD image with USA region\n", "us_scd1_9210.bin"},
        {"Japan overridden", true, 0xa1, 8, "eu_mcd2_9303.bin", "overrided region to EU\n", "eu_mcd2_9303.bin"},
        {"zipped BIOS first", false, 0x55, 0, "us_scd2_9306.zip", "detected ISO Sega/Mega CD image with USA region\n", "us_scd2_9306.zip"},
    };
    ASSERT_EQ(load("game.bin"), 1);
    for (const disc_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every BIOS name used here contains "_9", so this clears those of the case before, which
        // might otherwise be chosen. Only the top directory is walked; cfg stays.
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().find("_9") != std::string::npos) std::filesystem::remove(e.path());
        // For the European and Japanese discs this is a BIOS of the wrong region that must be
        // passed over; for the zipped case it is a lower choice that us_scd2_9306.zip must beat.
        put_bytes("us_scd1_9210.bin", bios_image(false));  // the last USA choice, always there
        const std::string bios = c.bios;
        if (bios.ends_with(".zip")) {
            // The entry is called bios.bin, which names no region, so the archive's own name has
            // to select it.
            put_bytes("bios.bin", bios_image(false));
            ASSERT_EQ(std::system(("cd '" + dir + "' && zip -q -X " + bios + " bios.bin").c_str()), 0);
        } else {
            put_bytes(bios, bios_image(false));
        }
        // The name is disc.iso even for a BIN image, so the type must be found from the content.
        // The third argument also gives the BIN images the lower-case system name.
        put_bytes("disc.iso", disc_image(c.bin, c.region, c.bin));
        emu_config game;
        emu_SetDefaultConfig();
        game = current_config;
        game.region_override = c.game_override;
        // Written for every case, before the load that reads it, so the override of 8 in the
        // fourth case is replaced by 0 for the fifth.
        put_bytes("cfg/disc.kbcfg", record_bytes(game));

        // The BIOS runs with the one-sector disc in the drive.
        EXPECT_EQ(load("disc.iso"), 1) << menu_error_msg;
        EXPECT_TRUE(logged(c.logged_region)) << log_text();
        EXPECT_TRUE(logged(std::string("using bios: ") + c.logged_bios + "\n")) << log_text();
        EXPECT_TRUE(KesuHwFlags & KHW_MCD);
        EXPECT_EQ(cdd_disc_present, 1);
        ASSERT_NE(mcd(), nullptr);
        EXPECT_EQ(mcd()->toc[0].length, 1);
        EXPECT_EQ(mcd()->toc[0].type, c.bin ? CT_BIN : CT_ISO);
        // Going back to a cartridge takes the disc out, so the next case starts with an empty
        // drive.
        ASSERT_EQ(load("game.bin"), 1);
        EXPECT_EQ(cdd_disc_present, 0);
    }
}

TEST_F(Road, ABiosLoadedOnItsOwnIsNoLastGameAndACartridgeAfterItLeavesSegaCdMode)
{
    ASSERT_EQ(load("game.bin"), 1);
    // Signed with "BOOT", unlike the images in the disc tests, because here the BIOS is loaded as
    // if it were the game and must be recognised by itself.
    put_bytes("us_scd1_9210.bin", bios_image(true));
    ASSERT_EQ(load("us_scd1_9210.bin"), 1) << menu_error_msg;
    EXPECT_TRUE(KesuHwFlags & KHW_MCD);
    EXPECT_STREQ(current_config.last_rom_file, "game.bin");
    // 0x20000 is 131072, the size of game.bin as well, so it is the KHW_MCD flag that tells the
    // two loads apart.
    EXPECT_EQ(rom_size, 0x20000u);

    ASSERT_EQ(load("game.bin"), 1) << menu_error_msg;
    EXPECT_FALSE(KesuHwFlags & KHW_MCD);
    EXPECT_EQ(rom_size, 131072u);
}

TEST_F(Road, TheSmallNameHelpers)
{
    // Room for four characters and the terminator. The helper takes the last four characters in
    // lower case, dots included, or the whole name when it is shorter.
    char ext[5];
    file_ext4("a/GAME.Mds.GZ", ext);
    EXPECT_STREQ(ext, "s.gz");
    file_ext4("ab", ext);
    EXPECT_STREQ(ext, "ab");

    std::snprintf(rom_file_name, sizeof rom_file_name, "game.bin.gmv");
    // Only the last extension goes, and 1 reports that there was one; a name without a dot returns
    // 0.
    EXPECT_EQ(rom_name_cut_ext(), 1);
    EXPECT_STREQ(rom_file_name, "game.bin");
    std::snprintf(rom_file_name, sizeof rom_file_name, "noext");
    EXPECT_EQ(rom_name_cut_ext(), 0);
    EXPECT_STREQ(rom_file_name, "");

    EXPECT_EQ(file_exists("game.bin"), 1);
    EXPECT_EQ(file_exists("cfg"), 0) << "a directory is no file";
    EXPECT_EQ(file_exists("missing"), 0);

    const char *path = nullptr;
    EXPECT_EQ(find_bios(3, &path), 0);
    EXPECT_STRNE(menu_error_msg, "");
}


// Discs made by the tools: each region's ISO picks its BIOS; BIN, CSO and
// zipped images load the same disc; refused discs name their cause.
TEST_F(Road, MadeDiscsPickTheirRegionsBiosAndRefusalsSayWhy)
{
    const disc_images &discs = test_discs();
    // The skip leaves the test here, so nothing below runs without the images.
    if (discs.dir.empty()) GTEST_SKIP() << "genisoimage, zip or python3 missing";
    for (const char *b : {"jp_mcd1_9111.bin", "us_scd1_9210.bin", "eu_mcd1_9210.bin"}) put_bytes(b, bios_image(false));
    struct { std::string path; const char *bios; int type; } cases[] = {
        {discs.iso_japan, "jp_mcd1_9111.bin", CT_ISO}, {discs.iso, "us_scd1_9210.bin", CT_ISO},
        {discs.iso_europe, "eu_mcd1_9210.bin", CT_ISO}, {discs.bin, "us_scd1_9210.bin", CT_BIN},
        {discs.cso, "us_scd1_9210.bin", CT_ISO}, {discs.zip, "us_scd1_9210.bin", CT_ISO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::snprintf(rom_file_name, sizeof rom_file_name, "%s", c.path.c_str());
        ASSERT_EQ(emu_ReloadRom(), 1) << menu_error_msg;
        EXPECT_TRUE(logged(std::string("using bios: ") + c.bios + "\n"));
        ASSERT_NE(mcd(), nullptr);
        EXPECT_EQ(mcd()->toc[0].type, c.type);
        // The count is that of the 2048-byte ISO for each container: the longer BIN sectors, the
        // CSO and the ZIP must all come out as the same number of sectors.
        EXPECT_EQ(mcd()->toc[0].length, int(discs.iso_bytes.size() / 2048));
        EXPECT_EQ(cdd_disc_present, 1);
    }
    // Tracks beside a disc: a 48 kHz MP3 is no track and leaves the player's
    // message for the menu; the 44.1 kHz one is track 2.
    std::filesystem::copy_file(discs.iso, dir + "/cd.iso");
    const std::string refused = make_sine_mp3(dir, "cd02", 440, 48000, 0.3, 0.5, 128, false);
    const std::string usable = make_sine_mp3(dir, "cd 2", 440, 44100, 0.3, 0.5, 128, false);
    if (!refused.empty() && !usable.empty()) {
        // Set to 0 first, so that the -1 seen afterwards comes from this load, and set back at the
        // end so that it does not reach later code.
        mp3_error = 0;
        ASSERT_EQ(load("cd.iso"), 1) << menu_error_msg;
        EXPECT_EQ(mp3_error, -1);
        ASSERT_EQ(mcd()->track_count, 2);
        // The file is made with a rate of 128 and the field reads 16, which is 128 / 8: kilobytes
        // per second. Index 1 of the table is track 2.
        EXPECT_EQ(mcd()->toc[1].kbps, 16);
        EXPECT_NE(std::string(mcd_track_path(1)).find("cd 2.mp3"), std::string::npos);
        mp3_error = 0;
    }
    // A disc shorter than one sector, a missing BIOS, a missing image.
    std::vector<u8> part(discs.iso_bytes.begin(), discs.iso_bytes.begin() + 1000);
    // 1000 bytes make 1000 / 2048 = 0 whole sectors, so there is no data track to insert.
    put_bytes("short.iso", part);
    EXPECT_EQ(load("short.iso"), 0);
    EXPECT_STREQ(menu_error_msg, "Insert_CD() failed: no data sectors in the image");
    // The Japanese and European files stay, so the failure also shows that another region's BIOS
    // is not taken instead.
    std::filesystem::remove(dir + "/us_scd1_9210.bin");
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s", discs.iso.c_str());
    EXPECT_EQ(emu_ReloadRom(), 0);
    EXPECT_STREQ(menu_error_msg, "no USA BIOS files found, read docs");
    // The USA BIOS is still missing, but the image itself is reported, as it cannot be opened.
    EXPECT_EQ(load("absent.iso"), 0);
    EXPECT_STREQ(menu_error_msg, "Failed to open rom.");
}

}  // namespace
