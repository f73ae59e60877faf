// The Sega CD test BIOS through the whole machine: its sub program draws a
// turned and magnified stamp picture with the graphics chip into Word RAM,
// hands it to the main CPU, which shows it through the VDP; then it plays a
// tone and a looped sample with the PCM chip.

#include <cmath>
#include <cstdio>

#include "core/cd/gfx.h"
#include "core/file.h"
#include "core/video/vdp.h"
#include "tests/core/cd/cd_machine.h"
#include "tests/core/cd/mcd_fixture.h"
#include "tests/core/cd/stamp_reference.h"
#include "tests/core/sound/signal.h"

namespace {

// As tests/cd/bios/bios.inc and main.s have them.
constexpr u32 PIC_MAP = 0x10000, PIC_IMAGE = 0x30000, PIC_SIZE = 128;
constexpr u32 PIC_X0 = 384, PIC_Y0 = 64, PIC_DX = 1330, PIC_DY = 768;
constexpr int PIC_COLUMN = 20, PIC_ROW = 4;
constexpr u32 R_DONE = 0x00;
constexpr u32 GFX_SUM = 0x200, GFX_IRQ = 0x202; // work RAM offsets

class CdBiosChips : public cd_machine_test {
protected:
    static inline std::vector<u8> screen = std::vector<u8>(320 * 240);
    static inline std::vector<s16> heard;

    void SetUp() override
    {
        cd_machine_test::SetUp();
        std::free(bios);
        bios = cd_test_bios_insert(test_bios_path().c_str());
        ASSERT_NE(bios, nullptr) << test_bios_path();
        heard.clear();
        KesuWriteSound = [](int n) { heard.insert(heard.end(), KesuSoundOut, KesuSoundOut + 2 * n); };
        KesuDrawScanEnd = [](int line, void *) {
            if (line >= 0 && line < 240) std::memcpy(&screen[size_t(line) * 320], KesuDrawLineBuf + 8, 320);
            return 0;
        };
    }
    void TearDown() override
    {
        KesuDrawScanEnd = nullptr;
        cd_machine_test::TearDown();
    }
    u16 result(u32 index) { return u16(mem_load16(Kesu.ram + 0x100 + 2 * index)); }
    // Runs until the BIOS has done every test.
    bool run_to_done()
    {
        for (int i = 0; i < 900 && result(R_DONE) != 0x600d; i++) KesuRunFrame();
        return result(R_DONE) == 0x600d;
    }
    u32 image_dot(u32 x, u32 y)
    {
        const u32 a = PIC_IMAGE + (x / 8) * (PIC_SIZE / 8) * 32 + (y / 8) * 32 + (y % 8) * 4 + (x % 8) / 2;
        const u8 b = st().word_ram2M[a ^ 1];
        return x % 2 ? b & 15 : b >> 4;
    }
};

TEST_F(CdBiosChips, TheStampPictureIsDrawnHandedOverAndShown)
{
    ASSERT_TRUE(run_to_done()) << std::hex << result(R_DONE);
    EXPECT_EQ(mem_load16(Kesu.ram + GFX_IRQ), 1u);

    // Line k, dot i reads the map at the trace's point.
    u32 nonzero = 0;
    u16 sum = 0;
    for (u32 k = 0; k < PIC_SIZE; k++) {
        for (u32 i = 0; i < PIC_SIZE; i++) {
            const u32 X = ((PIC_X0 - 3 * k) << 8) + i * PIC_DX;
            const u32 Y = ((PIC_Y0 + 5 * k) << 8) + i * PIC_DY;
            const u32 want = reference_point(st().word_ram2M, PIC_MAP, X >> 11, Y >> 11);
            ASSERT_EQ(image_dot(i, k), want) << "dot " << i << " line " << k;
            nonzero += want != 0;
        }
    }
    EXPECT_GT(nonzero, PIC_SIZE * PIC_SIZE / 2);
    for (u32 a = 0; a < PIC_SIZE * PIC_SIZE / 2; a += 2) sum = u16(sum + mem_load16(st().word_ram2M + PIC_IMAGE + a));
    EXPECT_EQ(mem_load16(Kesu.ram + GFX_SUM), sum);

    // On screen: palette 1 over the black backdrop.
    KesuRunFrame();
    for (u32 y = 0; y < PIC_SIZE; y++) {
        for (u32 x = 0; x < PIC_SIZE; x++) {
            const u32 dot = image_dot(x, y);
            const u8 pixel = screen[(PIC_ROW * 8 + y) * 320 + PIC_COLUMN * 8 + x] & 0x3f;
            ASSERT_EQ(pixel, dot ? 16 + dot : 0) << x << "," << y;
        }
    }
}

// The frequency of one channel of the heard sound from its rising zero
// crossings, and how many of its samples hold +-level.
struct channel_measure {
    double frequency;
    double at_level;
};
channel_measure measure(const std::vector<s16> &s, int which, int level, double rate)
{
    std::vector<double> channel;
    size_t at = 0, n = 0;
    for (size_t i = size_t(which); i < s.size(); i += 2) {
        channel.push_back(s[i]);
        if (i >= 2) at += std::abs(s[i]) == level, n++;
    }
    return {crossing_frequency(channel, rate), double(at) / double(n)};
}

TEST_F(CdBiosChips, ThePcmToneAndTheLoopedSamplePlay)
{
    ASSERT_TRUE(run_to_done());
    KesuRunFrame();
    heard.clear();
    for (int i = 0; i < 60; i++) KesuRunFrame();
    ASSERT_GT(heard.size(), size_t(2 * 21000));

    // Left: channel 0, 8 periods of a 32-byte square at half speed; right:
    // channel 1's 64-byte loop at full speed; gains (255 * 15) >> 6 = 59 on
    // levels 0x30 and 0x20. At 22050 Hz a sample steps (24196 * freq) >> 14
    // units of 1/2048 byte, and each pass of a loop restarts at the loop
    // address with the fraction dropped: a pass lasts ceil(bytes * 2048 /
    // step) samples.
    ASSERT_EQ(KesuSoundRate, 22050);
    const auto pass = [](double bytes, u32 freq) { return std::ceil(bytes * 2048 / double((24196 * freq) >> 14)); };
    const double want_left = 22050 * 8 / pass(256, 0x400), want_right = 22050 / pass(64, 0x800);
    const channel_measure left = measure(heard, 0, 0x30 * 59, KesuSoundRate);
    const channel_measure right = measure(heard, 1, 0x20 * 59, KesuSoundRate);
    std::printf("pcm through the machine: left %.2f Hz (%.2f wanted), right %.2f Hz (%.2f wanted)\n",
                left.frequency, want_left, right.frequency, want_right);
    EXPECT_NEAR(left.frequency, want_left, want_left * 0.002);
    EXPECT_NEAR(right.frequency, want_right, want_right * 0.002);
    // The whole second on each side is the looped square, and nothing else.
    EXPECT_GT(left.at_level, 0.999);
    EXPECT_GT(right.at_level, 0.999);
}

TEST_F(CdBiosChips, AStateSavedWhileTheChipDrawsLoadsAndDrawsOn)
{
    ASSERT_TRUE(run_to_done());
    u8 *image = st().word_ram2M + PIC_IMAGE;
    const std::vector<u8> picture(image, image + 0x2000);
    for (int i = 0; i < 30; i++) KesuRunFrame();

    // Save, load, save of the running machine: the same file.
    const memory_file running = save();
    for (int i = 0; i < 5; i++) KesuRunFrame();
    ASSERT_EQ(load(running), 0);
    EXPECT_TRUE(save().data == running.data);

    // The same operation again over a cleared buffer, saved as it starts.
    std::memset(image, 0, 0x2000);
    gfx_write_reg(0x64, PIC_SIZE);
    gfx_write_reg(0x66, 0x20000 / 4);
    ASSERT_TRUE(gfx_read_reg(0x58) & 0x8000);
    const memory_file drawing = save();
    KesuRunFrame();
    ASSERT_FALSE(gfx_read_reg(0x58) & 0x8000);
    ASSERT_TRUE(std::equal(picture.begin(), picture.end(), image));

    // Loaded, the operation goes on and draws the rest of the picture.
    ASSERT_EQ(load(drawing), 0);
    ASSERT_FALSE(std::equal(picture.begin(), picture.end(), image));
    KesuRunFrame();
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), image));
}

} // namespace
