// morvalune-headless with the discs the tools made: each region's disc runs
// through the BIOS of its region found in the working directory, each image
// form runs, and refused discs say why.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/disc_fixture.h"
#include "tests/support/testdata.h"
#include "tests/tools/headless/headless_run.h"

namespace {

class HeadlessDisc : public ::testing::Test {
protected:
    const disc_images &discs = test_discs();
    std::string dir;
    void SetUp() override
    {
        const std::string bios = test_bios_path();
        if (discs.dir.empty() || !std::filesystem::exists(bios)) GTEST_SKIP() << "disc tools or the test BIOS missing";
        dir = discs.dir + "/headless";
        std::filesystem::create_directories(dir);
        // The test BIOS under one name of each region.
        for (const char *name : {"jp_mcd1_9112.bin", "us_scd1_9210.bin", "eu_mcd2_9303.bin"})
            std::filesystem::copy_file(bios, dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(HeadlessDisc, EachDiscRunsThroughTheBiosOfItsRegion)
{
    struct { std::string image; const char *line; } cases[] = {
        {discs.iso_japan, "Sega CD disc (ISO, Japan region), BIOS jp_mcd1_9112.bin"},
        {discs.iso, "Sega CD disc (ISO, USA region), BIOS us_scd1_9210.bin"},
        {discs.iso_europe, "Sega CD disc (ISO, Europe region), BIOS eu_mcd2_9303.bin"},
        {discs.bin, "Sega CD disc (BIN, USA region), BIOS us_scd1_9210.bin"},
        {discs.cso, "Sega CD disc (ISO, USA region), BIOS us_scd1_9210.bin"},
        {discs.zip, "Sega CD disc (ISO, USA region), BIOS us_scd1_9210.bin"},
    };
    for (const auto &c : cases) {
        const run_result r = headless(dir, "--frames 30 '" + c.image + "'");
        EXPECT_EQ(r.status, 0) << c.image << "\n" << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("frames: 30,"), std::string::npos) << r.output;
    }
}

TEST_F(HeadlessDisc, RefusedDiscsSayWhy)
{
    // No BIOS of the disc's region.
    std::filesystem::remove(dir + "/eu_mcd2_9303.bin");
    run_result r = headless(dir, "--frames 5 '" + discs.iso_europe + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no BIOS given (--bios) or found for its region"), std::string::npos) << r.output;
    // Less than a sector of data.
    FILE *f = std::fopen((dir + "/short.iso").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(discs.iso_bytes.data(), 1, 1500, f);
    std::fclose(f);
    r = headless(dir, "--frames 5 short.iso");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("refused the disc: it holds no whole data sector"), std::string::npos) << r.output;
}

}  // namespace
