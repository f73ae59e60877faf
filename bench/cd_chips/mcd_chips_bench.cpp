// Frames of the Sega CD machine with its chips at work: the test BIOS after
// its tests (both CPUs busy, the PCM chip playing its tone and its looped
// sample), the graphics chip started again on the BIOS's 128x128 picture
// whenever it is idle (so it draws on most lines of every frame), the sound
// rendered at 22050 Hz with FM, PSG and the PCM chip, the frame drawn by the
// line renderer. For comparison the same frames with the chips quiet.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/cd/gfx.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "core/video/vdp.h"
#include "tests/support/cd_test_machine.h"

namespace {

u8 *record;
u8 line_buffer[512 * 240];
std::vector<s16> sound(2 * 1000);

int scan_end(int, void *) { return 0; }

// 0 when the test BIOS has run its tests with these options.
int start_bios(u32 options)
{
    KesuExit();
    Kesu.rom = nullptr;
    std::free(record);
    KesuInit();
    KesuOptions = options;
    KesuHwFlags = 0;
    KesuSoundRate = 22050;
    KesuSoundOut = sound.data();
    record = cd_test_bios_insert(MCD_TEST_BIOS_PATH);
    if (!record) return 1;
    for (int i = 0; i < 900 && mcd_read16(0xff0100) != 0x600d; i++) KesuRunFrame();
    return mcd_read16(0xff0100) == 0x600d ? 0 : 1;
}

void BM_McdFrameChips(benchmark::State &state)
{
    const bool chips = state.range(0);
    constexpr u32 defaults = 0x1c0f; // FM, PSG, Z80, stereo, PCM, CD audio, scale/rotate
    if (start_bios(chips ? defaults : defaults & ~(KOPT_MCD_PCM | KOPT_MCD_SCALEROT))) {
        state.SkipWithError("the test BIOS did not run (is it built?)");
        return;
    }
    KesuDrawLineBuf = line_buffer;
    KesuDrawScanEnd = scan_end;
    int operations = 0;
    for (auto _ : state) {
        if (chips && !(gfx_read_reg(0x58) & 0x8000)) {
            gfx_write_reg(0x64, 128);
            gfx_write_reg(0x66, 0x20000 / 4);
            operations++;
        }
        KesuRunFrame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pictures/frame"] = double(operations) / double(state.iterations());
    KesuDrawScanEnd = nullptr;
}
BENCHMARK(BM_McdFrameChips)->ArgNames({"chips"})->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The graphics chip alone on the BIOS's picture (its stamps, map and trace
// vectors in Word RAM as the BIOS left them): dots drawn per second.
void BM_GfxPicture(benchmark::State &state)
{
    if (start_bios(0x1c0f)) {
        state.SkipWithError("the test BIOS did not run (is it built?)");
        return;
    }
    for (auto _ : state) {
        gfx_write_reg(0x64, 128);
        gfx_write_reg(0x66, 0x20000 / 4);
        while (gfx_read_reg(0x58) & 0x8000) gfx_run();
    }
    state.counters["dots"] = benchmark::Counter(double(state.iterations()) * 128 * 128, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GfxPicture)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
