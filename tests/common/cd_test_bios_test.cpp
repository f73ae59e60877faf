// The Sega CD test BIOS (built from tests/cd/bios under a name the BIOS
// search looks for) through the game-loading road: chosen on its own it
// runs both CPUs to the end of its tests.

#include <cstring>

#include "common/loader.h"
#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "psp/menu.h"
#include "tests/common/fixture.h"
#include "tests/core/file_fixture.h"
#include "tests/support/testdata.h"

namespace {

class CdTestBios : public Files {
protected:
    void SetUp() override
    {
        Files::SetUp();
        const std::vector<u8> bios = read_bytes(test_bios_path());
        ASSERT_EQ(bios.size(), 0x20000u) << "the test BIOS was not built";
        put_bytes("us_scd1_9210.bin", bios);
    }
};

TEST_F(CdTestBios, RunsOnItsOwnThroughTheLoadingRoad)
{
    ASSERT_EQ(load("us_scd1_9210.bin"), 1) << menu_error_msg;
    ASSERT_TRUE(KesuHwFlags & KHW_MCD);
    u32 done = 0;
    for (int f = 0; f < 600 && done != 0x600d; f++) {
        KesuRunFrame();
        done = mcd_read16(0xff0100);
    }
    EXPECT_EQ(done, 0x600du);
    EXPECT_EQ(mcd_read16(0xff0102), 0xcd01u); // the sub program's greeting
}

} // namespace
