// The frame scheduler: cycle totals of the per-line and the block frame,
// interrupt lines, the Z80's time, the idle-loop skip, DMA charges, sound
// splitting and the drawing calls.

#include "tests/core/machine_fixture.h"

#include <numeric>

#include "core/cd/mcd.h"
#include "core/frame.h"
#include "core/m68k/m68k.h"
#include "core/video/vdp.h"
#include "tools/support/core_host.h"

namespace {

// A stand-in 68000: each run uses exactly the cycles asked. A busy CPU
// changes D0 on every run, so it never looks idle; each run notes the
// machine state it starts in.
struct run_note {
    int scanline;
    u8 irq_level;
    s32 aim;
    int cycles;
};

struct fake_cpu {
    bool busy = true;
    bool acknowledge = false; // take a presented interrupt at once
    std::vector<run_note> runs;
    std::function<void()> during;

    void install()
    {
        probe::m68k_run = [this](int cycles, int) {
            runs.push_back({Kesu.m.scanline, m68k_main.irq_level, cpu_cycles_aim, cycles});
            if (acknowledge && m68k_main.irq_level) cpu_irq_ack(m68k_main.irq_level);
            if (busy) m68k_main.dreg[0]++;
            if (during) during();
            return cycles;
        };
    }
    s64 total() const
    {
        return std::accumulate(runs.begin(), runs.end(), s64(0), [](s64 t, const run_note &r) { return t + r.cycles; });
    }
};

struct frame_scheduler : machine_test {
    fake_cpu cpu;
    int blits = 0;

    void SetUp() override
    {
        machine_test::SetUp();
        insert(0x80000);
        KesuReset(1);
        cpu.install();
        probe::z80cpu_exec = [](int cycles) { return cycles; }; // a Z80 that runs exactly what is asked
        core_host_blit = nullptr;
        probe::calls.clear();
    }
    void TearDown() override
    {
        core_host_blit = nullptr;
        machine_test::TearDown();
    }

    // Runs one frame to settle the carried-over cycles, then one to measure.
    s64 measured_frame()
    {
        KesuRunFrame();
        cpu.runs.clear();
        probe::calls.clear();
        KesuRunFrame();
        return cpu.total();
    }
    s64 z80_cycles_run() const
    {
        s64 t = 0;
        for (const probe::call &c : probe::of("z80cpu_exec")) t += c.a;
        return t;
    }
};

TEST_F(frame_scheduler, cycle_totals_of_both_frames)
{
    struct total_case {
        const char *name;
        u32 options;
        u8 pal, reg1, reg0;
        s64 cycles;
    } cases[] = {
        {"per-line 60 Hz", KOPT_ACC_TIMING, 0, 0, 0, 127856},
        {"per-line 50 Hz, 224 lines", KOPT_ACC_TIMING, 1, 0, 0, 152256},
        {"per-line 50 Hz, 240 lines", KOPT_ACC_TIMING, 1, 8, 0, 152256},
        {"per-line by horizontal interrupts", 0, 0, 0, 0x10, 127856},
        {"block 60 Hz", 0, 0, 0, 0, 127856},
        {"block 50 Hz, 224 lines", 0, 1, 0, 0, 146184},
        {"block 50 Hz, 240 lines", KOPT_FAST_RENDERER, 1, 8, 0, 152256},
    };
    for (const total_case &c : cases) {
        SCOPED_TRACE(c.name);
        KesuOptions = c.options;
        Kesu.m.pal = c.pal;
        Kesu.video.reg[1] = c.reg1;
        Kesu.video.reg[0] = c.reg0;
        EXPECT_EQ(measured_frame(), c.cycles);
        EXPECT_EQ(cpu_cycles_aim, c.cycles);
        EXPECT_EQ(cpu_cycles_done, c.cycles + 1); // each run ends one cycle past its aim
        const u32 total = cpu_cycles_total;
        KesuRunFrame();
        EXPECT_EQ(cpu_cycles_total - total, u32(c.cycles));
    }
}

TEST_F(frame_scheduler, z80_time_in_a_per_line_frame)
{
    KesuOptions = KOPT_ACC_TIMING | KOPT_EMU_Z80;
    Kesu.m.z80Run = 1;
    measured_frame();
    EXPECT_EQ(frame_z80_done, 7 + 224 * 228 + 159 + 37 * 228); // 59674
    EXPECT_EQ(z80_cycles_run(), 59674);
    EXPECT_EQ(Kesu.m.z80Run, 3);

    // At 50 Hz the frame starts 40 cycles behind.
    Kesu.m.pal = 1;
    measured_frame();
    EXPECT_EQ(frame_z80_done, -40 + 224 * 228 + 159 + 87 * 228);

    // The bus held all frame: no Z80 time, no vertical interrupt for it.
    Kesu.m.pal = 0;
    Kesu.m.z80Run = 0;
    measured_frame();
    EXPECT_EQ(z80_cycles_run(), 0);
    EXPECT_EQ(probe::count("z80cpu_set_irq"), 0u);

    // Released 200 cycles into line 10: that line gives the Z80 the 288
    // cycles left of it, (288 >> 1) - (288 >> 5), on top of the frame's
    // first 7; the later lines a full line each.
    probe::calls.clear();
    cpu.during = [] {
        if (Kesu.m.scanline == 10) {
            m68k_main.cycles_left = 488 - 200; // the current cycle is aim - cycles_left
            z80_busreq_write(0);
            m68k_main.cycles_left = 0;
        }
    };
    KesuRunFrame();
    cpu.during = nullptr;
    auto exec = probe::of("z80cpu_exec");
    ASSERT_EQ(exec.size(), 262u - 10);
    EXPECT_EQ(exec.front().a, 7 + 144 - 9);
    EXPECT_EQ(exec[1].a, 228);
    EXPECT_EQ(probe::count("z80cpu_set_irq"), 1u);
}

TEST_F(frame_scheduler, negative_z80_catch_up_gives_the_line_cap)
{
    KesuOptions = KOPT_ACC_TIMING | KOPT_EMU_Z80;
    cpu.during = [] {
        if (Kesu.m.scanline == 10) { // the bus back, from a cycle far ahead: a negative time
            Kesu.m.z80Run = 1;
            z80_run_start_cycle = 0x7fff0000;
        }
    };
    KesuRunFrame();
    auto exec = probe::of("z80cpu_exec");
    ASSERT_GE(exec.size(), 2u);
    EXPECT_EQ(exec[0].a, 7 + 228); // the line's cap
}

TEST_F(frame_scheduler, horizontal_and_vertical_interrupt_lines)
{
    KesuOptions = KOPT_ACC_TIMING;
    cpu.acknowledge = true;
    Kesu.video.reg[0] = 0x10;
    Kesu.video.reg[1] = 0x20;
    auto interrupt_lines = [&](u8 level) {
        std::vector<int> lines;
        for (const run_note &r : cpu.runs)
            if (r.irq_level == level) lines.push_back(r.scanline);
        return lines;
    };

    Kesu.video.reg[10] = 3;
    measured_frame();
    std::vector<int> every_fourth;
    for (int l = 3; l < 224; l += 4) every_fourth.push_back(l);
    EXPECT_EQ(interrupt_lines(4), every_fourth);

    Kesu.video.reg[10] = 0; // every visible line, and the blank line with the counter at 0
    measured_frame();
    EXPECT_EQ(interrupt_lines(4).size(), 225u);

    // The vertical interrupt: 68 cycles into line 224.
    Kesu.video.reg[0] = 0;
    measured_frame();
    ASSERT_EQ(interrupt_lines(6), std::vector<int>{224});
    for (size_t i = 1; i < cpu.runs.size(); i++)
        if (cpu.runs[i].irq_level == 6) {
            EXPECT_EQ(cpu.runs[i - 1].aim, 148 + 224 * 488 + 68);
        }

    // Without the enable bits only the pending bits are set.
    Kesu.video.reg[1] = 0;
    Kesu.video.reg[10] = 0;
    Kesu.video.pending_irqs = 0;
    measured_frame();
    EXPECT_TRUE(interrupt_lines(4).empty() && interrupt_lines(6).empty());
    EXPECT_EQ(Kesu.video.pending_irqs, VDP_INT_H | VDP_INT_V);
    EXPECT_TRUE(Kesu.video.status & VDP_ST_VBLANK);
}

TEST_F(frame_scheduler, a_pending_vertical_interrupt_gives_way_to_a_horizontal_one)
{
    KesuOptions = KOPT_ACC_TIMING;
    Kesu.video.reg[0] = 0x10;
    Kesu.video.reg[1] = 0x20;
    Kesu.video.reg[10] = 100;
    measured_frame(); // never acknowledged
    EXPECT_EQ(m68k_main.irq_level, 6);
    cpu.runs.clear();
    KesuRunFrame();
    for (const run_note &r : cpu.runs) {
        if (r.scanline < 100) {
            EXPECT_EQ(r.irq_level, 6) << r.scanline;
        } else if (r.scanline < 224) {
            EXPECT_EQ(r.irq_level, 4) << r.scanline; // line 100's interrupt
        }
    }
}

TEST_F(frame_scheduler, six_button_phase_times_out_on_the_27th_line)
{
    KesuOptions = KOPT_ACC_TIMING | KOPT_6BUTTON;
    KesuRunFrame();
    std::vector<u8> phase;
    cpu.during = [&] { phase.push_back(Kesu.m.pad6_phase[0]); };
    cpu.runs.clear();
    Kesu.m.pad6_phase[0] = 2;
    Kesu.m.pad6_timeout[0] = 0;
    KesuRunFrame();
    // Run 0 is before line 0; run l + 1 is line l's.
    EXPECT_EQ(phase[26], 2); // line 25
    EXPECT_EQ(phase[27], 0); // line 26, the 27th

    // The block frame clears both phases at its start.
    KesuOptions = KOPT_6BUTTON;
    Kesu.m.pad6_phase[1] = 3;
    KesuRunFrame();
    EXPECT_EQ(Kesu.m.pad6_phase[1], 0);
}

// The 68000 time of a 60 Hz block frame whose first idle test finds the loop.
constexpr s32 IDLE_FRAME = 16 * 6841 + 72 + 9164;

TEST_F(frame_scheduler, block_frame_skips_an_idle_loop)
{
    KesuOptions = KOPT_EMU_Z80;
    Kesu.m.z80Run = 1;
    cpu.busy = false;
    measured_frame();
    // Two one-cycle runs per idle test; the first block's test finds the
    // loop, so the active area is counted as run, the vertical blank and the
    // first blank block run, and the second blank block's test ends the frame.
    EXPECT_EQ(cpu_cycles_aim, IDLE_FRAME);
    size_t single = 0;
    for (const run_note &r : cpu.runs) single += r.cycles == 1;
    EXPECT_EQ(single, 4u);
    EXPECT_EQ(z80_cycles_run(), 262 * 228); // every line's Z80 time still runs
    EXPECT_EQ(Kesu.m.scanline, -1);
}

// A loop whose registers stay the same but that reads a port waits on time
// passing (a V counter value, the vertical blank flag, a pad, the Z80's
// bus): the block frame runs it. One that reads only RAM is still skipped.
TEST_F(frame_scheduler, block_frame_runs_a_loop_that_polls_a_port)
{
    const struct {
        const char *name;
        u32 address;
        bool idle;
    } cases[] = {
        {"H/V counter", 0xc00008, false}, {"VDP status", 0xc00004, false}, {"VDP mirror", 0xc80005, false},
        {"pad port", 0xa10003, false},    {"Z80 bus", 0xa11100, false},    {"FM status", 0xa04000, false},
        {"work RAM", 0xff8000, true},     {"Z80 RAM", 0xa01000, true},     {"cartridge", 0x000200, true},
    };
    cpu.busy = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto read : {mem_read8, mem_read16, mem_read32}) {
            cpu.during = [&] { read(c.address); };
            measured_frame();
            EXPECT_EQ(cpu_cycles_aim, c.idle ? IDLE_FRAME : 127856);
        }
    }
}

TEST_F(frame_scheduler, block_frame_z80_starts_from_its_release_line)
{
    KesuOptions = KOPT_EMU_Z80 | KOPT_EMU_FM;
    KesuRunFrame();
    probe::calls.clear();
    cpu.during = [] {
        // Released during the third block (lines 28-41), at frame cycle 30 * 488.
        if (cpu_cycles_aim == 3 * 6841) {
            cpu_cycles_aim = 30 * 488;
            z80_busreq_write(0);
            cpu_cycles_aim = 3 * 6841;
        }
    };
    KesuRunFrame();
    const size_t line_calls = probe::count("z80cpu_exec");
    EXPECT_EQ(line_calls, size_t(262 - cycles_line(30 * 488)));
    EXPECT_EQ(probe::count("sound_timers_and_dac"), 262u);
}

TEST_F(frame_scheduler, dma_time_charged_per_line)
{
    struct dma_case {
        const char *name;
        u8 reg1, reg12, reg23, access_type;
        bool vblank;
        u32 pending;
        int cycles;
        u32 left;
    } cases[] = {
        {"68k to VRAM, blank, H32: a full line", 0, 0, 0, 1, true, 100, 488, 17},
        {"the rest on the next line", 0, 0, 0, 1, true, 17, (17 * 1523) >> 8, 0},
        {"68k to CRAM, active, H40", 0x40, 1, 0, 3, false, 18, (18 * 6940) >> 8, 0},
        {"fill, active, H32", 0x40, 0, 0x80, 1, false, 40, 0, 25},
        {"copy ends: no 68000 time", 0, 1, 0xc0, 1, true, 102, 0, 0},
        {"fills past 0xffff words keep the flag", 0x40, 0, 0x80, 1, false, 0x1fffe, 0, 0x1fffe - 15},
        {"a transfer past 0xffff words takes the line", 0x40, 1, 0, 1, false, 0x10010, 488, 0x10010 - 24},
        {"display off counts as blank", 0, 1, 0, 1, false, 102, (102 * 1224) >> 8, 0},
    };
    for (const dma_case &c : cases) {
        SCOPED_TRACE(c.name);
        Kesu.video.reg[1] = c.reg1;
        Kesu.video.reg[12] = c.reg12;
        Kesu.video.reg[23] = c.reg23;
        Kesu.video.access_type = c.access_type;
        Kesu.video.status = c.vblank ? VDP_ST_VBLANK | VDP_ST_DMA : VDP_ST_DMA;
        Kesu.m.dma_words_pending = c.pending;
        EXPECT_EQ(vdp_dma_cycles(), c.cycles);
        EXPECT_EQ(Kesu.m.dma_words_pending, c.left);
        const bool fill_or_copy_done = (c.reg23 & 0x80) && c.left == 0;
        EXPECT_EQ(bool(Kesu.video.status & VDP_ST_DMA), !fill_or_copy_done);
    }

    // In the per-line frame the charge shortens the 68000's lines; the block
    // frame drops a pending DMA.
    KesuOptions = KOPT_ACC_TIMING;
    Kesu.video.reg[23] = 0;
    Kesu.video.reg[12] = 0;
    KesuRunFrame();
    cpu.runs.clear();
    Kesu.video.status |= VDP_ST_VBLANK;
    Kesu.m.dma_words_pending = 100;
    KesuRunFrame();
    // Line 0's 488 cycles went to the DMA: no run. Line 1 pays 101 more.
    ASSERT_GE(cpu.runs.size(), 2u);
    EXPECT_EQ(cpu.runs[1].scanline, 1);
    EXPECT_EQ(cpu.runs[1].cycles, 488 - 101);
    EXPECT_EQ(Kesu.m.dma_words_pending, 0);
    KesuOptions = 0;
    Kesu.m.dma_words_pending = 50;
    Kesu.video.status |= VDP_ST_DMA;
    KesuRunFrame();
    EXPECT_EQ(Kesu.m.dma_words_pending, 0);
    EXPECT_FALSE(Kesu.video.status & VDP_ST_DMA);
}

TEST_F(frame_scheduler, sound_is_rendered_in_one_or_two_parts)
{
    std::vector<int> written;
    static std::vector<int> *sink;
    sink = &written;
    KesuWriteSound = [](int samples) { sink->push_back(samples); };
    probe::sound_render = [](int offset, int count) { return offset == 0 ? count + 1 : count; };
    KesuSoundLen = 735;

    // No output buffer: nothing rendered, no hook call.
    KesuOptions = KOPT_ACC_TIMING | KOPT_EMU_FM;
    measured_frame();
    EXPECT_EQ(probe::count("sound_render"), 0u);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(probe::count("sound_timers_and_dac"), 262u);

    static s16 out[2048];
    KesuSoundOut = out;
    sound_split_flags = 0;
    measured_frame(); // the FM is not written: one render at line 224
    auto renders = probe::of("sound_render");
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].b, 735);
    EXPECT_EQ(written.back(), 736);

    // The FM written after line 32: the next frame is split at line 93.
    probe::ym2612_write = [](int, int) { return 1; };
    cpu.during = [] {
        if (Kesu.m.scanline == 150) mem_write8(0xa04000, 0x2b);
    };
    KesuRunFrame();
    cpu.during = nullptr;
    probe::calls.clear();
    KesuRunFrame();
    renders = probe::of("sound_render");
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_EQ(renders[0].a, 0);
    EXPECT_EQ(renders[0].b, 367);
    EXPECT_EQ(renders[1].a, 368);
    EXPECT_EQ(renders[1].b, 368);
    EXPECT_EQ(written.back(), 736);
    EXPECT_EQ(probe::count("sound_clear_output"), 1u);

    // The block frame without the FM renders once after the active area.
    KesuOptions = 0;
    probe::calls.clear();
    KesuRunFrame();
    ASSERT_EQ(probe::count("sound_render"), 1u);
    EXPECT_EQ(probe::of("sound_render")[0].b, 735);
    KesuWriteSound = nullptr;
}

TEST_F(frame_scheduler, frame_kind_and_drawing_calls)
{
    static int blits;
    core_host_blit = [] { blits++; };
    struct draw_case {
        const char *name;
        u32 options;
        u8 reg0, reg1;
        int skip;
        size_t frame_starts, lines, fast;
        int blit;
        bool per_line;
    } cases[] = {
        {"accurate timing, line renderer", KOPT_ACC_TIMING, 0, 0, 0, 1, 224, 0, 1, true},
        {"accurate timing, fast renderer", KOPT_ACC_TIMING | KOPT_FAST_RENDERER, 0, 0, 0, 0, 0, 1, 1, true},
        {"accurate timing, skipped", KOPT_ACC_TIMING, 0, 0, 1, 1, 0, 0, 0, true},
        {"fast renderer, skipped", KOPT_ACC_TIMING | KOPT_FAST_RENDERER, 0, 0, 1, 0, 0, 0, 0, true},
        {"block frame, line renderer", 0, 0, 0, 0, 1, 224, 0, 1, false},
        {"block frame, 240 lines", 0, 0, 8, 0, 1, 240, 0, 1, false},
        {"block frame, fast renderer", KOPT_FAST_RENDERER, 0x10, 0, 0, 0, 0, 1, 1, false},
        {"horizontal interrupts: per-line", 0, 0x10, 0, 0, 1, 224, 0, 1, true},
        {"per-line 50 Hz 240 lines", KOPT_ACC_TIMING, 0, 8, 0, 1, 240, 0, 1, true},
        {"block frame, skipped", 0, 0, 0, 1, 1, 0, 0, 0, false},
    };
    for (const draw_case &c : cases) {
        SCOPED_TRACE(c.name);
        KesuOptions = c.options;
        Kesu.video.reg[0] = c.reg0;
        Kesu.video.reg[1] = c.reg1;
        Kesu.m.pal = c.reg1 & 8 ? 1 : 0;
        KesuSkipFrame = c.skip;
        probe::calls.clear();
        cpu.runs.clear();
        blits = 0;
        KesuRunFrame();
        EXPECT_EQ(probe::count("draw_frame_start"), c.frame_starts);
        EXPECT_EQ(probe::count("draw_line"), c.lines);
        EXPECT_EQ(probe::count("fast_draw_frame"), c.fast);
        EXPECT_EQ(blits, c.blit);
        EXPECT_EQ(cpu.runs.size() > 100, c.per_line);
        auto lines = probe::of("draw_line");
        for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i].a, s64(i));
    }
    KesuSkipFrame = 0;

    probe::calls.clear();
    KesuDrawFrameOnly();
    EXPECT_EQ(probe::count("draw_frame_start"), 1u);
    EXPECT_EQ(probe::count("draw_line"), 224u);
}

TEST_F(frame_scheduler, sega_cd_frames_go_to_the_cd_scheduler)
{
    std::vector<u8> record(MCD_STATE_SIZE); // a Sega CD record whose sub CPU is held
    KesuHwFlags = KHW_MCD;
    Kesu.rom = record.data();
    Kesu.rom_size = 0x20000;
    const u32 frames = Kesu.m.frame_counter;
    KesuRunFrame();
    EXPECT_EQ(Kesu.m.frame_counter, frames + 1);
    EXPECT_EQ(probe::count("KesuRunFrameMCD"), 1u);
    EXPECT_EQ(cpu.total(), 488 * 262); // the main CPU alone
    KesuHwFlags = 0;
}

TEST(cycles_line, lookups_are_clamped)
{
    struct { s32 cycles; u16 line; } cases[] = {
        {-1, 0}, {-100000, 0}, {0, 0}, {2 * 256, 1}, {595 * 256, 311}, {596 * 256, 311}, {0x7fffffff, 311},
    };
    for (auto c : cases) EXPECT_EQ(cycles_line(c.cycles), c.line) << c.cycles;
    for (size_t i = 0; i < cycles_line_table.size(); i++)
        EXPECT_EQ(cycles_line_table[i], std::min<u32>(u32(i) * 320 / 609, 311));
}

} // namespace
