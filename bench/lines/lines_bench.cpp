// Lines per second of the line renderer on a busy scene: both planes full
// of varied tiles (a third high priority, a few blank) scrolled per line, a
// left window, and 80 sprites of which 20 lie on each of lines 96-127.
// Run with --benchmark_repetitions=N: the fastest repetition of each
// benchmark, the figure least disturbed by other work on a shared machine,
// is printed at the end (on the error stream).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/busy_scene.h"
#include "core/video/draw.h"

namespace {

int scan_end(int, void *) { return 0; }

// The default display, then the fastest repetition of each benchmark with
// its own rate (a "min" statistic would pair the lowest time with the lowest
// rate, that of the slowest repetition).
class FastestReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context &context) override
    {
        display_->SetOutputStream(&GetOutputStream());
        display_->SetErrorStream(&GetErrorStream());
        return display_->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        display_->ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            Run *best = nullptr;
            for (Run &f : fastest_)
                if (f.benchmark_name() == r.benchmark_name()) best = &f;
            if (!best) fastest_.push_back(r);
            else if (r.GetAdjustedRealTime() < best->GetAdjustedRealTime()) *best = r;
        }
    }
    void Finalize() override
    {
        display_->Finalize();
        // On the error stream, which keeps CSV or JSON output whole.
        std::ostream &out = GetErrorStream();
        out << "\nFastest repetition of each:\n";
        for (const Run &r : fastest_) {
            out << "  " << r.benchmark_name() << ": " << r.GetAdjustedRealTime() << ' '
                << benchmark::GetTimeUnitString(r.time_unit);
            const auto rate = r.counters.find("items_per_second");
            if (rate != r.counters.end()) out << ", " << rate->second.value / 1e6 << " M lines/s";
            out << '\n';
        }
    }

private:
    std::unique_ptr<BenchmarkReporter> display_{benchmark::CreateDefaultDisplayReporter()};
    std::vector<Run> fastest_;
};

// The busy planes with a left window, the H scroll table for lines 0-239
// and 80 sprites.
void busy_scene(u8 r12)
{
    scene_random random;
    busy_planes(random);
    u8 *reg = Kesu.video.reg;
    reg[7] = 0x01;
    reg[12] = r12;
    reg[17] = 0x05; // window on the left 80 pixels
    for (int line = 0; line < 240; line++) {
        Kesu.vram[0xac00 / 2 + 2 * line] = u16(line * 3 + 1);
        Kesu.vram[0xac00 / 2 + 2 * line + 1] = u16(line + 5);
    }
    // 80 sprites, 2 cells wide and 4 tall, linked in order; every fourth is
    // on lines 96-127 (20 of them, 40 cells), the others spread elsewhere.
    for (int n = 0; n < 80; n++) {
        u16 *e = &Kesu.vram[0xa800 / 2 + 4 * n];
        const int top = n % 4 == 0 ? 96 : int(random.next() % 2 ? random.next() % 60 : 136 + random.next() % 80);
        e[0] = u16(128 + top);
        e[1] = u16(0x0700 | (n + 1) % 80);
        e[2] = u16((1 + random.next() % 1200) | (random.next() & 0xf800));
        e[3] = u16(128 + 8 + random.next() % 300);
    }
    KesuDrawSetOutput(-1);
    KesuDrawScanEnd = scan_end;
}

// Steady state on the busiest lines: the sprite cache stays valid.
void BM_BusyLines(benchmark::State &state)
{
    busy_scene(u8(state.range(0)));
    KesuOptions = state.range(1) ? KOPT_ACC_SPRITES : 0;
    draw_frame_start();
    int line = 0;
    for (auto _ : state) {
        draw_line(96 + (line++ & 31));
        benchmark::DoNotOptimize(draw_linebuf[100]);
    }
    state.SetItemsProcessed(state.iterations());
    KesuOptions = 0;
}
BENCHMARK(BM_BusyLines)
    ->ArgNames({"r12", "accurate"})
    ->Args({0x81, 0})
    ->Args({0x89, 0}) // shadow/highlight
    ->Args({0x81, 1});

// Whole frames: frame start (sprite cache build) and 224 lines.
void BM_Frame(benchmark::State &state)
{
    busy_scene(0x81);
    for (auto _ : state) {
        draw_frame_start();
        for (int line = 0; line < 224; line++) draw_line(line);
        benchmark::DoNotOptimize(draw_linebuf[100]);
    }
    state.SetItemsProcessed(state.iterations() * 224);
}
BENCHMARK(BM_Frame);

// The output side alone: one finished 40-cell line through a converter, or
// through the palette lookup the frontend runs on its own picture.
void BM_Convert(benchmark::State &state)
{
    busy_scene(u8(state.range(1) ? 0x89 : 0x81));
    KesuOptions = 0;
    draw_frame_start();
    draw_line(100);
    for (int i = 0; i < 64; i++) Kesu.cram[i] = u16(i * 0x123 & 0xeee);
    static u16 dest[640];
    const int mode = int(state.range(0));
    if (mode >= 0) KesuDrawSetOutput(mode);
    for (auto _ : state) {
        if (mode < 0) {
            convert_line_8to16(dest, draw_linebuf + 8, draw_out_palette, 320);
        } else {
            Kesu.m.palette_dirty = 0;
            draw_line_out(int(state.range(1)));
        }
        benchmark::DoNotOptimize(dest[100]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    KesuDrawSetOutput(-1);
}
BENCHMARK(BM_Convert)
    ->ArgNames({"mode", "sh"})
    ->Args({-1, 0}) // convert_line_8to16
    ->Args({0, 0})  // raw 12-bit colours
    ->Args({0, 1})
    ->Args({1, 0})  // host 5-6-5 colours
    ->Args({2, 0}); // 8-bit pixels

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
