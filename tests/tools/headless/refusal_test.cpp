// morvalune-headless refuses what is no game with a reason: a directory, an
// empty file, a CSO image too large to be one, a ZIP archive without an
// image entry, and files that load but cannot be a cartridge (a cue sheet,
// noise named .iso, a savestate), each on one line of its standard error
// with exit status 1.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/core/cso_writer.h"
#include "tests/core/file_fixture.h"
#include "tests/tools/headless/headless_run.h"

namespace {

std::vector<u8> text_bytes(const std::string &text) { return std::vector<u8>(text.begin(), text.end()); }

// 2 MB of noise whose start vector (bytes 5-7) points past its end.
std::vector<u8> noise(void)
{
    std::mt19937 random(25);
    std::vector<u8> bytes(2 << 20);
    for (u8 &b : bytes) b = u8(random());
    return bytes;
}

TEST(HeadlessRefusal, EachRefusedInputSaysWhy)
{
    temp_dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::vector<u8> random = noise();
    const u32 pc = u32(random[5]) << 16 | u32(random[6]) << 8 | random[7];
    ASSERT_GE(pc, random.size()) << "the noise is to start outside itself";
    char past_the_end[96];
    std::snprintf(past_the_end, sizeof past_the_end, "start address 0x%06x lies past the image's 2097152 bytes", pc);

    std::vector<u8> terabyte = cso_write(std::vector<u8>(4 * 2048, 0x4e), 0, [](u32) { return true; }).bytes;
    cso_put_u32(terabyte, 8, 0);
    cso_put_u32(terabyte, 12, 0x100);  // 1 TB
    const std::string cue = "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                            "REM COMMENT \"no audio\"\n";
    ASSERT_EQ(cue.size(), 90u);
    std::vector<u8> state = text_bytes("KesuSMCD");
    state.resize(4096, 0);

    struct refusal {
        const char *name;
        std::function<void(const std::string &)> make;
        std::string line;  // on the standard error
    };
    const refusal cases[] = {
        {"folder.bin", [](const std::string &p) { std::filesystem::create_directory(p); },
         "cannot open folder.bin: a directory, not an image file"},
        {"empty.bin", [](const std::string &p) { write_file(p, {}); },
         "empty.bin is not a cartridge image that can be loaded: the image is empty"},
        {"huge.cso", [&](const std::string &p) { write_file(p, terabyte); },
         "cannot open huge.cso: cso: image of 1099511627776 bytes, beyond 4 GB"},
        {"notes.zip",
         [&](const std::string &) {
             write_file(dir.file("notes.txt"), std::vector<u8>(1000, 'n'));
             zip_files(dir, "notes.zip", "-9", {"notes.txt"});
         },
         "cannot open notes.zip: zip: no entry of 128 KB or more, and none named .bin, .gen, .smd or .iso"},
        {"game.cue", [&](const std::string &p) { write_file(p, text_bytes(cue)); },
         "game.cue is not a cartridge image: image of 92 bytes, no more than the 512-byte header"},
        {"noise.iso", [&](const std::string &p) { write_file(p, random); },
         std::string("noise.iso is not a cartridge image: ") + past_the_end},
        {"state.bin", [&](const std::string &p) { write_file(p, state); },
         "state.bin is not a cartridge image: a savestate, not an image"},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.make(dir.file(c.name)));
        const run_result r = headless(dir.path, std::string("--frames 5 ") + c.name);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.errors, "morvalune-headless: " + c.line + "\n") << r.output;
        EXPECT_EQ(r.output.find("frames:"), std::string::npos) << "refused before it ran";
    }
}

}  // namespace
