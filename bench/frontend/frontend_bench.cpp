// Frames per second of the whole emulation loop on the headless stand-in
// with its real clock and the limiter off: a game from the test data with
// the accurate (line) and the fast renderer, sound on and taken at once.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "common/config.h"
#include "common/loader.h"
#include "core/kesu.h"
#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/psp.h"

namespace {

bool start_frontend()
{
    static bool started;
    if (started) return true;
    PlatOptions o;
    o.headless = true;
    o.virtual_clock = false;
    o.audio_instant = true;
    if (plat_startup_with(o) != 0) return false;
    psp_init();
    emu_ReadConfig(0, 0);
    emu_Init();
    std::snprintf(rom_file_name, sizeof rom_file_name, "%s/roms/sgdk-starfield-donut.bin", MORVALUNE_TESTDATA_DIR);
    started = emu_ReloadRom() == 1;
    return started;
}

void BM_LoopFrames(benchmark::State &state)
{
    if (!start_frontend()) {
        state.SkipWithError("cannot start the frontend with the test game");
        return;
    }
    KesuOptions = state.range(0) ? KesuOptions | KOPT_FAST_RENDERER : KesuOptions & ~KOPT_FAST_RENDERER;
    current_config.frameskip = 0;
    current_config.emu_opt |= EOPT_NO_FRMLIMIT | EOPT_SHOW_FPS | EOPT_EN_SOUND;
    u64 frames = 0;
    for (auto _ : state) {
        // SELECT after a second of real time ends the run.
        const PlatPadStep steps[] = {{0, 0}, {1000, PLAT_BTN_SELECT}};
        plat_headless_pad_script(steps, 2);
        const u32 before = Kesu.m.frame_counter;
        engine_state = KGS_Running;
        emu_Loop();
        // Frames run until the press; leaving the loop (the sound's stop)
        // does not count.
        state.SetIterationTime(1.0);
        frames += Kesu.m.frame_counter - before;
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopFrames)->Arg(0)->Arg(1)->ArgName("fast")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
