// The run loop: cycles returned, interrupts at a run's start and after an SR
// write, the trace step, STOP and its wake-up, reset, the odd-PC guards and
// the two-CPU interleave.

#include "tests/core/m68k/flat_cpu.h"

#include "core/cd/mcd.h"
#include "core/kesu.h"

using namespace flat;

using RunLoop = Cpu;

namespace {
// Words of filler executed from a, found from where the PC stands.
int executed_from(u32 a, const m68k_context &c) { return (int)(c.pc - a) / 2; }
} // namespace

TEST_F(RunLoop, FirstCallBuildsTheTableAndRunsNothing) {
    for (int mode : {M68K_RUN_SINGLE, M68K_RUN_INTERLEAVE}) {
        m68k_table_built = 0; // as at program start
        filler(0x1000, 8);
        cpu_cycles_done = 0, cpu_cycles_aim = 488;
        EXPECT_EQ(m68k_run(100, mode), 0);
        EXPECT_EQ(m68k_table_built, 1);
        EXPECT_EQ(cpu.pc, 0x1000u);
        EXPECT_EQ(cpu_cycles_done, 0);
        EXPECT_EQ(m68k_jump_table[MOVE_A0_USP], m68k_find_handler("op_move_to_usp"));
    }
}

TEST_F(RunLoop, ReturnsTheCyclesItUsed) {
    filler(0x1000, 100);
    // Zero or one cycle: exactly one instruction and its cost.
    EXPECT_EQ(m68k_run(0, M68K_RUN_SINGLE), 4);
    EXPECT_EQ(m68k_run(1, M68K_RUN_SINGLE), 4);
    EXPECT_EQ(cpu.pc, 0x1004u);
    // The last instruction may overrun the request.
    words(0x1004, {MOVE_IMM_SR, 0x2700});
    EXPECT_EQ(m68k_run(6, M68K_RUN_SINGLE), 16);
    EXPECT_EQ(m68k_run(40, M68K_RUN_SINGLE), 40);
    EXPECT_EQ(executed_from(0x1008, cpu), 10);
    EXPECT_FALSE(cpu.exec_flags & M68K_FLAG_RUNNING);
}

TEST_F(RunLoop, InterruptAtTheStartOfARun) {
    static int acked;
    acked = 0;
    filler(0x1000, 10);
    filler(0x2000, 100);
    vector(28, 0x2000); // level 4 autovector
    cpu.sr = 0x2315;
    cpu.irq_level = 4;
    cpu.irq_ack_callback = [](int level) {
        acked = level;
        m68k_main.irq_level = 0;
        return 0;
    };
    // 40 cycles: the interrupt takes 44 and nothing executes.
    EXPECT_EQ(m68k_run(40, M68K_RUN_SINGLE), 44);
    EXPECT_EQ(acked, 4);
    EXPECT_EQ(cpu.pc, 0x2000u);
    EXPECT_EQ(cpu.sr, 0x2415);
    EXPECT_EQ(peek32(0x8000 - 4), 0x1000u);
    EXPECT_EQ(peek16(0x8000 - 6), 0x2315u);

    // Without an acknowledge callback the level is cleared by the CPU; the
    // rest of the slice runs the handler.
    SetUp();
    filler(0x2000, 100);
    vector(30, 0x2000);
    cpu.sr = 0x2000;
    cpu.irq_level = 6;
    EXPECT_EQ(m68k_run(64, M68K_RUN_SINGLE), 64);
    EXPECT_EQ(cpu.irq_level, 0);
    EXPECT_EQ(executed_from(0x2000, cpu), 5);

    // Level 7 is masked by mask 7 like any other.
    SetUp();
    filler(0x1000, 10);
    cpu.irq_level = 7;
    EXPECT_EQ(m68k_run(4, M68K_RUN_SINGLE), 4);
    EXPECT_EQ(cpu.pc, 0x1002u);
}

TEST_F(RunLoop, SrWriteUnmaskingAPendingInterrupt) {
    // MOVE #$2000,SR with level 4 pending: the interrupt comes right after it,
    // and the slice goes on in the handler with the deferred cycles.
    words(0x1000, {MOVE_IMM_SR, 0x2000});
    filler(0x1004, 10);
    filler(0x2000, 100);
    vector(28, 0x2000);
    cpu.irq_level = 4;
    EXPECT_EQ(m68k_run(100, M68K_RUN_SINGLE), 100);
    EXPECT_EQ(peek32(0x8000 - 4), 0x1004u);
    EXPECT_EQ(peek16(0x8000 - 6), 0x2000u);
    EXPECT_EQ(executed_from(0x2000, cpu), (100 - 16 - 44) / 4);
    EXPECT_EQ(m68k_cycles_deferred, 0);

    // Using up exactly the cycles left: the run ends after the write and the
    // interrupt is taken at the next run's start.
    SetUp();
    words(0x1000, {MOVE_IMM_SR, 0x2000});
    filler(0x2000, 100);
    vector(28, 0x2000);
    cpu.irq_level = 4;
    EXPECT_EQ(m68k_run(16, M68K_RUN_SINGLE), 16);
    EXPECT_EQ(cpu.pc, 0x1004u);
    EXPECT_EQ(m68k_run(44, M68K_RUN_SINGLE), 44);
    EXPECT_EQ(cpu.pc, 0x2000u);
}

TEST_F(RunLoop, InterruptWhileTracingKeepsT) {
    filler(0x2000, 100);
    vector(28, 0x2000);
    cpu.sr = 0xa000;
    cpu.irq_level = 4;
    m68k_run(44, M68K_RUN_SINGLE);
    EXPECT_EQ(cpu.sr, 0xa400);
    EXPECT_EQ(peek16(0x8000 - 6), 0xa000u);
    EXPECT_FALSE(cpu.exec_flags & M68K_FLAG_TRACE_STEP);
}

// One instruction (uncharged), the trace exception (34), then the handler
// with T clear for the rest of the slice and in the runs after it. A traced
// STOP is followed by the trace exception too, which ends the stopped state.
TEST_F(RunLoop, TraceFollowsTheFirstInstructionOfARun) {
    const struct {
        const char *what;
        std::initializer_list<u16> first;
        u32 next;
    } cases[] = {{"MOVE USP", {MOVE_A0_USP}, 0x1002}, {"STOP", {STOP, 0xa700}, 0x1004}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        filler(0x1000, 10);
        words(0x1000, c.first);
        filler(0x3000, 100);
        vector(9, 0x3000);
        cpu.sr = 0xa700;
        EXPECT_EQ(m68k_run(98, M68K_RUN_SINGLE), 98);
        EXPECT_EQ(peek32(0x8000 - 4), c.next);
        EXPECT_EQ(peek16(0x8000 - 6), 0xa700u);
        EXPECT_EQ(cpu.sr, 0x2700);
        EXPECT_EQ(executed_from(0x3000, cpu), (98 - 34) / 4);
        EXPECT_TRUE(cpu.exec_flags & M68K_FLAG_TRACE_TAKEN);
        EXPECT_FALSE(cpu.exec_flags & (M68K_FLAG_TRACE_STEP | M68K_FLAG_STOPPED));
        EXPECT_EQ(m68k_run(40, M68K_RUN_SINGLE), 40);
        EXPECT_EQ(executed_from(0x3000, cpu), (98 - 34) / 4 + 10);
    }
}

TEST_F(RunLoop, StoppedUntilAnInterruptAboveTheMask) {
    words(0x1000, {STOP, 0x2400});
    filler(0x1004, 10);
    filler(0x2000, 100);
    vector(29, 0x2000);
    EXPECT_EQ(m68k_run(500, M68K_RUN_SINGLE), 504);
    // Level 4 with mask 4: nothing changes.
    cpu.irq_level = 4;
    m68k_context before = cpu;
    EXPECT_EQ(m68k_run(300, M68K_RUN_SINGLE), 300);
    EXPECT_EQ(std::memcmp(&before, &cpu, sizeof cpu), 0);
    // Level 5 wakes it: the interrupt is accepted and the handler runs.
    cpu.irq_level = 5;
    EXPECT_EQ(m68k_run(52, M68K_RUN_SINGLE), 52);
    EXPECT_FALSE(cpu.exec_flags & M68K_FLAG_STOPPED);
    EXPECT_EQ(peek32(0x8000 - 4), 0x1004u);
    EXPECT_EQ(executed_from(0x2000, cpu), 2);
}

TEST_F(RunLoop, AddressErrorConsumesTheWholeRequest) {
    words(0x1000, {RTE});
    poke16(0x8000, 0x2700);
    poke32(0x8002, 0x3001);
    vector(3, 0x2000);
    filler(0x2000, 100);
    EXPECT_EQ(m68k_run(300, M68K_RUN_SINGLE), 300);
    EXPECT_EQ(cpu.pc, 0x2000u);
}

TEST_F(RunLoop, ResetLoadsTheVectorsAndKeepsTheRest) {
    poke32(0, 0x00fff000);
    poke32(4, 0x00000201); // odd reset PC: bit 0 is dropped
    for (int i = 0; i < 8; i++) cpu.dreg[i] = 0x100u + (u32)i, cpu.areg[i] = 0x200u + (u32)i;
    cpu.sr = 0x8015;
    cpu.irq_level = 3;
    cpu.exec_flags = M68K_FLAG_STOPPED | M68K_FLAG_TRACE_STEP;
    EXPECT_EQ(m68k_reset(), 0);
    EXPECT_EQ(cpu.sr, 0x2715);
    EXPECT_EQ(cpu.pc, 0x200u);
    EXPECT_EQ(cpu.areg[7], 0xfff000u);
    EXPECT_EQ(cpu.other_sp, 0u);
    EXPECT_EQ(cpu.irq_level, 0);
    EXPECT_EQ(cpu.exec_flags, 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(cpu.dreg[i], 0x100u + (u32)i);
    for (int i = 0; i < 7; i++) EXPECT_EQ(cpu.areg[i], 0x200u + (u32)i);
    // A running context is not reset.
    cpu.exec_flags = M68K_FLAG_RUNNING;
    cpu.pc = 0x1000;
    EXPECT_EQ(m68k_reset(), 1);
    EXPECT_EQ(cpu.pc, 0x1000u);
}

TEST_F(RunLoop, OddPcFromOutsideIsNeverFetched) {
    // A PC with bit 0 set (a loaded state) enters the address error at the
    // run's start and ends the run.
    vector(3, 0x2000);
    filler(0x2000, 10);
    cpu.pc = 0x1001;
    EXPECT_EQ(m68k_run(100, M68K_RUN_SINGLE), 100);
    EXPECT_EQ(cpu.pc, 0x2000u);
    EXPECT_EQ(peek16(cpu.areg[7]), 0x1001u);
    EXPECT_TRUE(cpu.exec_flags & M68K_FLAG_ADDRESS_ERROR);
}

// The interleave: the main CPU and the sub CPU on the same flat memory, each
// running MOVE (A0),SR (16 cycles, one word read that logs who ran when).
class Interleave : public Cpu {
  protected:
    void SetUp() override {
        Cpu::SetUp();
        attach(m68k_sub);
        for (m68k_context *c : {&m68k_main, &m68k_sub}) {
            c->sr = 0x2700;
            c->areg[0] = 0x3000;
            c->areg[7] = c == &m68k_main ? 0x8000 : 0x9000;
        }
        poke16(0x3000, 0x2700);
        for (u32 i = 0; i < 400; i++) poke16(0x10000 + 2 * i, MOVE_AIND_SR), poke16(0x20000 + 2 * i, MOVE_AIND_SR);
        m68k_main.pc = 0x10000;
        m68k_sub.pc = 0x20000;
        cpu_cycles_done = 1000, cpu_cycles_aim = 1000 + 488;
        s68k_cycles_done = 2000, s68k_cycles_aim = 2000 + 795;
    }
    void TearDown() override { m68k_current = &m68k_main; }
};

TEST_F(Interleave, TwentySlicesBringBothCpusToTheirTargets) {
    struct slice_start {
        const m68k_context *cpu;
        s32 main_left, sub_left; // cycles to the targets when it began
    };
    static std::vector<slice_start> slices;
    slices.clear();
    auto logging_read = [](u32 a) -> u32 {
        if (slices.empty() || slices.back().cpu != m68k_current)
            slices.push_back({m68k_current, cpu_cycles_aim - cpu_cycles_done, s68k_cycles_aim - s68k_cycles_done});
        return peek16(a);
    };
    m68k_main.read_word = logging_read;
    m68k_sub.read_word = logging_read;

    EXPECT_EQ(m68k_run(0, M68K_RUN_INTERLEAVE), 0);
    EXPECT_EQ(m68k_current, &m68k_sub);
    // Both reach their targets, overrunning by less than one instruction, and
    // the done counters match the instructions really executed.
    EXPECT_GE(cpu_cycles_done, cpu_cycles_aim);
    EXPECT_LT(cpu_cycles_done, cpu_cycles_aim + 16);
    EXPECT_GE(s68k_cycles_done, s68k_cycles_aim);
    EXPECT_LT(s68k_cycles_done, s68k_cycles_aim + 16);
    EXPECT_EQ(executed_from(0x10000, m68k_main) * 16, cpu_cycles_done - 1000);
    EXPECT_EQ(executed_from(0x20000, m68k_sub) * 16, s68k_cycles_done - 2000);

    // The main CPU starts; its first slice ends 463 cycles (less the overrun)
    // before its target, the sub's first 753 before its own.
    ASSERT_GE(slices.size(), 4u);
    EXPECT_EQ(slices[0].cpu, &m68k_main);
    EXPECT_EQ(slices[0].main_left, 488);
    EXPECT_EQ(slices[1].cpu, &m68k_sub);
    EXPECT_LE(slices[1].main_left, 463);
    EXPECT_GT(slices[1].main_left, 463 - 16);
    EXPECT_EQ(slices[1].sub_left, 795);
    EXPECT_LE(slices[2].sub_left, 753);
    EXPECT_GT(slices[2].sub_left, 753 - 16);
    EXPECT_LE(slices.size(), 40u);
}

TEST_F(Interleave, StoppedCpusOnlyAdvanceTheirCounters) {
    m68k_main.exec_flags = M68K_FLAG_STOPPED;
    m68k_sub.exec_flags = M68K_FLAG_STOPPED;
    m68k_main.irq_level = 7; // masked by mask 7: no wake-up
    EXPECT_EQ(m68k_run(0, M68K_RUN_INTERLEAVE), 0);
    EXPECT_EQ(cpu_cycles_done, cpu_cycles_aim);
    EXPECT_EQ(s68k_cycles_done, s68k_cycles_aim);
    EXPECT_EQ(m68k_main.pc, 0x10000u);
    EXPECT_EQ(m68k_sub.pc, 0x20000u);
    EXPECT_TRUE(accesses.empty());
}

TEST_F(Interleave, AStoppedSubWakesOnItsInterrupt) {
    m68k_sub.exec_flags = M68K_FLAG_STOPPED;
    m68k_sub.irq_level = 2;
    m68k_sub.sr = 0x2100;
    poke32(26 * 4, 0x20000);
    m68k_run(0, M68K_RUN_INTERLEAVE);
    EXPECT_FALSE(m68k_sub.exec_flags & M68K_FLAG_STOPPED);
    EXPECT_GE(s68k_cycles_done, s68k_cycles_aim);
    EXPECT_EQ(peek32(0x9000 - 4), 0x20000u);
}
