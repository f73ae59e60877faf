// Sound rendering speed: a full FM and PSG load, a frame at a time, as the
// frame scheduler drives it (per-line timers and DAC step, one render, the
// output cleared). Reported as seconds of sound rendered per wall second.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/kesu.h"
#include "core/sound/sound.h"

namespace {

void fm(int reg, int value)
{
    int port = (reg & 0x100) ? 2 : 0;
    ym2612_write(port, reg & 0xff);
    ym2612_write(port + 1, value);
}

// Six channels, each with a different algorithm and all four operators
// keyed and sounding, the LFO modulating amplitude and pitch, and the PSG's
// three tones and noise at full level.
void start_full_load(int rate, bool stereo)
{
    KesuHwFlags = 0;
    KesuOptions = KOPT_EMU_FM | KOPT_EMU_PSG | (stereo ? KOPT_STEREO : 0);
    Kesu.m.pal = 0;
    KesuSoundRate = rate;
    sound_reset();

    fm(0x22, 0x0b); // LFO on
    for (int c = 0; c < 6; c++) {
        const int base = (c >= 3 ? 0x100 : 0) | (c % 3);
        fm(base | 0xb0, c | 3 << 3);
        for (int op = 0; op < 4; op++) {
            const int r = base | op * 4;
            fm(r | 0x30, 1 + op);
            fm(r | 0x40, 0x10 + 4 * op);
            fm(r | 0x50, 0x1f);
            fm(r | 0x60, 0x80 | 0x04);
            fm(r | 0x70, 0x00);
            fm(r | 0x80, 0x2f);
        }
        fm(base | 0xa4, (3 + c % 3) << 3 | 0x2);
        fm(base | 0xa0, 0x69 + 16 * c);
        fm(base | 0xb4, 0xc0 | 2 << 4 | 5);
        fm(0x28, 0xf0 | (c >= 3 ? 4 : 0) | (c % 3));
    }
    for (int c = 0; c < 3; c++) {
        sn76496_write(0x80 | c << 5 | 0x5);
        sn76496_write(0x08 + 4 * c);
        sn76496_write(0x90 | c << 5);
    }
    sn76496_write(0xe4);
    sn76496_write(0xf0);
}

void run_sound_frame()
{
    for (int line = 0; line < 262; line++) {
        sound_timers_and_dac(line);
        if (line == 224) {
            int n = sound_render(0, KesuSoundLen);
            benchmark::DoNotOptimize(KesuSoundOut[n - 1]);
            sound_clear_output();
        }
    }
}

void BM_SoundFrame(benchmark::State &state)
{
    const int rate = int(state.range(0));
    const bool stereo = state.range(1);
    std::vector<s16> block(2 * 883);
    KesuSoundOut = block.data();
    start_full_load(rate, stereo);
    for (auto _ : state) run_sound_frame();
    // One frame is a 60th of a second of sound.
    state.counters["sound_s_per_s"] =
        benchmark::Counter(double(state.iterations()) / 60, benchmark::Counter::kIsRate);
    KesuSoundOut = nullptr;
}

BENCHMARK(BM_SoundFrame)
    ->ArgNames({"rate", "stereo"})
    ->Args({44100, 1})
    ->Args({44100, 0})
    ->Args({22050, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
