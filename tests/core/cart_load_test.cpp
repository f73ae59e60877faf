// KesuCartLoad over real files: sizes and buffers, word order, interleaved
// images, the progress hook, the Sega CD BIOS, and the files it refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/memory.h"
#include "tests/core/cart_fixture.h"
#include "tests/core/machine_fixture.h"
#include "tests/support/testdata.h"

namespace {

using cart_load = machine_test;

// The hook is a plain function pointer without a context argument, so the calls have to be
// collected in a global.
std::vector<int> progress_calls;
void note_progress(int percent) { progress_calls.push_back(percent); }

// Installs the recording hook for the life of the object. The destructor removes it even when a
// failed ASSERT leaves the test early, so later loads are not recorded by accident.
struct progress_hook {
    progress_hook()
    {
        // Starts each recording empty, as the list outlives the object.
        progress_calls.clear();
        KesuCartLoadProgress = note_progress;
    }
    ~progress_hook() { KesuCartLoadProgress = nullptr; }
};

// Every byte of the file at its 68000 address (host-order words), and zero
// from there to the end of the buffer the memory map may read.
void expect_image(const loaded_image &got, const std::vector<u8> &file, u32 size)
{
    // A failed ASSERT returns from this helper alone; the calling test goes on with its next case.
    ASSERT_EQ(got.result, 0);
    ASSERT_EQ(got.size, size);
    const u8 *rom = got.rom.get();
    // Words are kept in host order, so the two bytes of each are swapped: the byte at address 0 is
    // rom[1], the one at address 1 is rom[0].
    for (u32 a = 0; a < file.size(); a++)
        if (rom[a ^ 1] != file[a]) FAIL() << "byte at " << a;
    // Starts at the file's own length, not the rounded size, so the bytes added by rounding are
    // checked as well.
    for (u32 a = u32(file.size()); a < mem_rom_buffer_size(size); a++)
        if (rom[a ^ 1] != 0) FAIL() << "byte past the image at " << a;
}

TEST_F(cart_load, PlainImagesRoundTheirSizeAndKeepWordsInHostOrder)
{
    struct size_case { u32 file, image; };
    // Sizes round up to a multiple of 4: 3 becomes 4 and 10410 becomes 10412, while 6952 already
    // fits.
    const size_case cases[] = {{3, 4}, {6952, 6952}, {10410, 10412}, {0x80000, 0x80000}, {0x80001, 0x80004}};
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<u8> file = test_bytes(c.file, c.file);
        expect_image(load_bytes(file), file, c.image);
    }

    // From a ZIP entry, whose stream starts over after its last byte: the
    // bytes that round the size up stay zero, read in one piece or several.
    temp_dir dir;
    // 10410 is 2 more than a multiple of 4, so two bytes are added, and a read that asked for
    // 10412 would fetch the entry's first two bytes again.
    const std::vector<u8> odd = test_bytes(10410, 8);
    write_file(dir.file("game.gen"), odd);
    zip_files(dir, "game.zip", "-9", {"game.gen"});
    expect_image(load_path(dir.file("game.zip")), odd, 10412);
    progress_hook progress;
    expect_image(load_path(dir.file("game.zip")), odd, 10412);
    // The percentage is taken of the rounded size: 10410 * 100 / 10412 is 99. The second call
    // comes from the empty read that ends the load.
    EXPECT_EQ(progress_calls, (std::vector<int>{99, 99}));
}

TEST_F(cart_load, InterleavedImageMovesBlocksOverItsHeader)
{
    // Two blocks: the odd bytes first, then the even ones.
    std::vector<u8> file = test_bytes(0x200 + 2 * 0x4000, 9);
    const loaded_image got = load_bytes(file, "game.smd");
    ASSERT_EQ(got.result, 0);
    // The 0x200 bytes of the file's header do not count towards the image.
    ASSERT_EQ(got.size, 0x8000u);
    const u8 *rom = got.rom.get();
    auto byte_at = [rom](u32 a) { return rom[a ^ 1]; };
    // Block 0 starts at 0x200 in the file. Its first 0x2000 bytes go to odd addresses and the next
    // 0x2000, from 0x2200, to even ones; address 0x3fff is therefore file byte 0x200 + 0x1fff =
    // 0x21ff.
    EXPECT_EQ(byte_at(1), file[0x200]);
    EXPECT_EQ(byte_at(0), file[0x2200]);
    EXPECT_EQ(byte_at(0x3fff), file[0x21ff]);
    EXPECT_EQ(byte_at(0x3ffe), file[0x41ff]);
    // Block 1 follows at 0x200 + 0x4000 = 0x4200, with its even half at 0x6200.
    EXPECT_EQ(byte_at(0x4001), file[0x4200]);
    EXPECT_EQ(byte_at(0x4000), file[0x6200]);
    EXPECT_EQ(byte_at(0x7ffe), file[0x81ff]);
    // The blocks move down over the header's place, so leftovers of the file's tail past 0x8000
    // would show here.
    for (u32 a = 0x8000; a < mem_rom_buffer_size(0x8000); a++)
        if (byte_at(a) != 0) FAIL() << "byte past the image at " << a;
}

TEST_F(cart_load, InterleavedAndPlainImagesOfOneProgramLoadAlike)
{
    const std::vector<u8> plain = read_bytes(testdata_path("roms/sgdk-hello-world.bin"));
    // 0x20000 bytes make eight whole blocks, so the interleaved copy needs no filling up and both
    // files give the same size.
    ASSERT_EQ(plain.size(), 0x20000u);
    const std::vector<u8> smd = interleave(plain);
    temp_dir dir;
    write_file(dir.file("plain.bin"), plain);
    write_file(dir.file("game.smd"), smd);
    zip_files(dir, "game.zip", "-9", {"game.smd"});

    const loaded_image reference = load_path(dir.file("plain.bin"));
    ASSERT_EQ(reference.result, 0);
    ASSERT_EQ(reference.size, 0x20000u);
    const u32 buffer = mem_rom_buffer_size(reference.size);
    for (const char *name : {"game.smd", "game.zip"}) {
        for (bool hook : {false, true}) {
            SCOPED_TRACE(std::string(name) + (hook ? " with progress" : ""));
            // The optional holds the hook just in the passes that want it and removes it at the
            // end of each pass.
            std::optional<progress_hook> progress;
            if (hook) progress.emplace();
            const loaded_image got = load_path(dir.file(name));
            ASSERT_EQ(got.result, 0);
            ASSERT_EQ(got.size, reference.size);
            // Compares the whole buffer, including what lies past the image, and not just the
            // program.
            EXPECT_EQ(std::memcmp(got.rom.get(), reference.rom.get(), buffer), 0);
        }
    }

    // Inserted, the machine sees the same program.
    const loaded_image smd_loaded = load_path(dir.file("game.smd"));
    ASSERT_EQ(KesuCartInsert(smd_loaded.rom.get(), smd_loaded.size), 0);
    // 68000 words have their high byte first, so the expected value is put together from the plain
    // file in that order.
    for (u32 a = 0; a < plain.size(); a += 2)
        if (mem_read16(a) != u32(plain[a] << 8 | plain[a + 1])) FAIL() << "word at " << a;
    // The first long word of the image is the initial stack pointer, which the insert's reset
    // loads.
    EXPECT_EQ(m68k_main.areg[7], u32(plain[0] << 24 | plain[1] << 16 | plain[2] << 8 | plain[3]));
}

TEST_F(cart_load, ProgressHookSeesEveryPieceAndTheFinalEmptyRead)
{
    temp_dir dir;
    write_file(dir.file("game.bin"), test_bytes(600 * 1024, 4));
    zip_files(dir, "game.zip", "-9", {"game.bin"});
    for (const char *name : {"game.bin", "game.zip"}) {
        SCOPED_TRACE(name);
        progress_hook progress;
        ASSERT_EQ(load_path(dir.file(name)).result, 0);
        // Two full pieces and a shorter rest make up the 600 KB, with percentages rounded down;
        // the empty read at the end reports 100 once more. A ZIP entry has to give the same calls
        // as a plain file.
        EXPECT_EQ(progress_calls, (std::vector<int>{42, 85, 100, 100}));
    }

    // The largest image: percentages stay in range on the way up.
    write_sparse_file(dir.file("large.bin"), CART_MAX_SIZE);
    progress_hook progress;
    ASSERT_EQ(load_path(dir.file("large.bin")).result, 0);
    // One call for each piece, plus one for the empty read.
    ASSERT_EQ(progress_calls.size(), CART_MAX_SIZE / CART_READ_PIECE + 1);
    // Stops before the last call, the empty read, which is checked on its own below.
    for (size_t i = 0; i + 1 < progress_calls.size(); i++)
        EXPECT_EQ(progress_calls[i], int(u64(i + 1) * CART_READ_PIECE * 100 / CART_MAX_SIZE));
    EXPECT_EQ(progress_calls.back(), 100);
}

TEST_F(cart_load, RefusedImagesAreNamedInTheLog)
{
    temp_dir dir;
    write_sparse_file(dir.file("big.bin"), CART_MAX_SIZE + 1);
    // Header and blocks are taken off before the limit applies, so this file is exactly one 0x4000
    // block too large: 10485760 + 512 + 16384 = 10502656 bytes.
    write_sparse_file(dir.file("big.smd"), CART_MAX_SIZE + 0x200 + 0x4000);
    write_file(dir.file("empty.bin"), {});
    // A header with no block after it leaves nothing to load.
    write_file(dir.file("header.smd"), std::vector<u8>(0x200, 0x55));
    struct refusal { const char *name; const char *log; };
    const refusal cases[] = {
        {"big.bin", "image of 10485761 bytes refused"},
        {"big.smd", "image of 10502656 bytes refused"},
        {"empty.bin", "the image is empty"},
        {"header.smd", "image of 512 bytes refused"},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each file, so that a message from an earlier refusal cannot pass for
        // this one.
        log_capture log;
        EXPECT_EQ(load_path(dir.file(c.name)).result, 1);
        const std::string text = log.take();
        EXPECT_NE(text.find(c.log), std::string::npos) << text;
    }

    // The size alone decides, before any allocation or read: a handle that
    // claims nearly 4 GB and could not be read at all.
    for (u32 size : {0x7ffffffdu, 0xfffffffeu, 0xffffffffu}) {
        kesu_file huge{nullptr, nullptr, size, 99};
        u8 *rom = nullptr;
        log_capture log;
        EXPECT_EQ(KesuCartLoad(&huge, &rom, nullptr), 1);
        // A refused load must leave the caller's pointer alone, or the caller would free something
        // it never received.
        EXPECT_EQ(rom, nullptr);
        EXPECT_NE(log.take().find("refused"), std::string::npos);
    }
    // A null handle is refused before the other arguments matter.
    EXPECT_EQ(KesuCartLoad(nullptr, nullptr, nullptr), 1);
}

TEST_F(cart_load, ImplausibleImagesAreRefusedWithTheReasonLogged)
{
    // A file of `size` bytes whose initial program counter (bytes 4-7) is pc.
    auto image = [](u32 size, u32 pc, const char *magic = "\0\0\0\0") {
        std::vector<u8> v(size, 0x4e);
        std::memcpy(v.data(), magic, 4);
        // The program counter is stored with its high byte first: 0x204 becomes 00 00 02 04.
        for (int i = 0; i < 4; i++) v[4 + i] = u8(pc >> (24 - 8 * i));
        return v;
    };
    struct plausibility { const char *what; std::vector<u8> file; const char *log; };
    // An empty log text marks a plausible image. 516 bytes is 0x204, so address 0x203 is the last
    // byte and 0x204 the first one outside; 0xff000203 passes because its low 24 bits are 0x203.
    // The savestate magic counts only in its exact letters.
    const plausibility cases[] = {
        {"four bytes past the header", image(516, 0), ""},
        {"start at the last byte", image(516, 0xff000203), ""}, // the low 24 bits count
        {"no more than the header", image(508, 0), "image of 508 bytes, no more than the 512-byte header\n"},
        {"start at the end", image(516, 0x204), "start address 0x000204 lies past the image's 516 bytes\n"},
        {"a savestate", image(4096, 0, "Kesu"), "a savestate, not an image\n"},
        {"almost the magic", image(4096, 0, "KesU"), ""},
    };
    for (const plausibility &c : cases) {
        SCOPED_TRACE(c.what);
        const loaded_image got = load_bytes(c.file);
        // Loading itself accepts all of these files; the plausibility check is a separate step on
        // the loaded image.
        ASSERT_EQ(got.result, 0);
        // Capture starts after the load, so the exact comparison below sees the check's own lines
        // alone.
        log_capture log;
        EXPECT_EQ(cart_image_plausible(got.rom.get(), got.size), *c.log ? 0 : 1);
        EXPECT_EQ(log.take_lines(), c.log);
    }
}

// Counts how often what occurs in text. The search resumes one character after each hit, so
// overlapping hits count too; what must not be empty.
int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_F(cart_load, ShortOrCorruptReadsFailTheLoad)
{
    temp_dir dir;
    const std::vector<u8> data = test_bytes(300000, 7);
    write_file(dir.file("game.bin"), data);
    zip_files(dir, "game.zip", "-9", {"game.bin"});
    std::vector<u8> z = read_bytes(dir.file("game.zip"));
    // A ZIP entry starts with a 30-byte header and the 8 letters of "game.bin". The offset of
    // 40000 lands well inside the compressed data, so the archive still opens and the error
    // appears only on reading.
    std::memset(&z[30 + 8 + 40000], 0xff, 64); // garbage in the deflated data
    write_file(dir.file("bad.zip"), z);

    // Loading takes a different path with a hook, in pieces instead of one read, and both have to
    // notice the failure.
    for (bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "with progress" : "in one read");
        std::optional<progress_hook> progress;
        if (hook) progress.emplace();

        // The handle claims more than the file holds.
        kesu_file *f = KesuFileOpen(dir.file("game.bin").c_str());
        ASSERT_NE(f, nullptr);
        // Makes the read come up 4000 bytes short, as if the file had been cut after it was
        // opened.
        f->size += 4000;
        u8 *rom = nullptr;
        log_capture log;
        EXPECT_EQ(KesuCartLoad(f, &rom, nullptr), 1);
        // After a failed read no buffer may reach the caller, although one was needed for reading.
        EXPECT_EQ(rom, nullptr);
        KesuFileClose(f);

        // The entry's data cannot be inflated.
        EXPECT_EQ(load_path(dir.file("bad.zip")).result, 1);
        const std::string text = log.take();
        // One line for the short file and one for the corrupt entry; a single find would miss that
        // one of them had been silent.
        EXPECT_EQ(occurrences(text, "read failed\n"), 2) << text;
    }
}

// A 128 KB image with "BOOT" in its header, as the Sega CD BIOS has it.
std::vector<u8> bios_image(u32 boot_at)
{
    std::vector<u8> bios = test_bytes(CART_BIOS_SIZE, 5);
    // 0 stands for no signature, which gives a file of BIOS size that is an ordinary cartridge.
    if (boot_at) std::memcpy(&bios[boot_at], "BOOT", 4);
    return bios;
}

// The first 128 KB hold the BIOS in host order, the rest of the record is zero.
void expect_bios_record(const loaded_image &got, const std::vector<u8> &bios)
{
    ASSERT_EQ(got.result, 0);
    ASSERT_EQ(got.size, CART_BIOS_SIZE);
    const u8 *record = got.rom.get();
    for (u32 a = 0; a < CART_BIOS_SIZE; a++)
        if (record[a ^ 1] != bios[a]) FAIL() << "BIOS byte at " << a;
    // A BIOS is loaded into a whole Sega CD state record, larger than the image. The index is not
    // swapped here, since every byte has to be zero.
    for (u32 i = CART_BIOS_SIZE; i < MCD_STATE_SIZE; i++)
        if (record[i] != 0) FAIL() << "record byte at " << i;
}

TEST_F(cart_load, BiosImageSwitchesOnSegaCdMode)
{
    // The signature is accepted at either of two places in the header.
    for (u32 boot_at : {0x124u, 0x128u}) {
        SCOPED_TRACE(boot_at);
        // Cleared for each pass, so the flag found afterwards was set by this load and not by the
        // one before.
        KesuHwFlags = 0;
        const std::vector<u8> bios = bios_image(boot_at);
        const loaded_image got = load_bytes(bios);
        EXPECT_EQ(KesuHwFlags & KHW_MCD, KHW_MCD);
        expect_bios_record(got, bios);
    }

    // Without the signature it is a cartridge.
    KesuHwFlags = 0;
    const std::vector<u8> cart = bios_image(0);
    expect_image(load_bytes(cart), cart, CART_BIOS_SIZE);
    // The size alone must not switch the mode on.
    EXPECT_EQ(KesuHwFlags & KHW_MCD, 0u);
}

TEST_F(cart_load, SegaCdModeTakesTheBiosOnlyAtItsRealSize)
{
    const std::vector<u8> bios = bios_image(0x128);
    // Here the mode is on before loading, so each file is treated as a BIOS.
    KesuHwFlags = KHW_MCD;
    expect_bios_record(load_bytes(bios), bios);
    // An interleaved file is longer than the BIOS by its header; the size that counts is the one
    // without it.
    expect_bios_record(load_bytes(interleave(bios), "bios.smd"), bios);

    // Sizes on both sides of 0x20000. 0x1fffe would round up to exactly 0x20000 and is refused all
    // the same, so the size before rounding decides.
    for (u32 size : {0x1fffcu, 0x1fffeu, 0x20004u, 0x20100u, 0x20400u, 0x40000u, 0x100000u}) {
        SCOPED_TRACE(size);
        std::vector<u8> file = test_bytes(size, 6);
        std::memcpy(&file[0x128], "BOOT", 4);
        log_capture log;
        EXPECT_EQ(load_bytes(file).result, 1);
        EXPECT_NE(log.take().find("refused"), std::string::npos);
    }
    // A refused file leaves the mode as it was.
    EXPECT_EQ(KesuHwFlags, KHW_MCD);
}

} // namespace
