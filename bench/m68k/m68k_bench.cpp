// Emulated MHz of the 68000 interpreter: cycles run per host second on code
// in flat memory (register loops, and a mixed program with memory operands),
// one million cycles per run call.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/m68k/ops.h"
#include "tools/support/flat_memory.h"

namespace {

using namespace flat_memory;

void setup_cpu(u32 pc) {
    m68k_init();
    m68k_context &c = m68k_main;
    attach(c);
    c.sr = 0x2700;
    c.areg[7] = 0xff0000;
    c.pc = pc;
    m68k_current = &c;
}

// Runs the CPU in calls of one million cycles and reports emulated MHz.
void run(benchmark::State &state, bool reset_stack) {
    s64 cycles = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (reset_stack) m68k_main.areg[7] = 0xff0000;
        cycles += m68k_run(1000000, M68K_RUN_SINGLE);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cycles"] = benchmark::Counter((double)cycles, benchmark::Counter::kIsRate);
    char label[64];
    std::snprintf(label, sizeof label, "%.0f emulated MHz", (double)cycles / seconds / 1e6);
    state.SetLabel(label);
}

// A counting loop of data-register arithmetic:
//   loop: ADD.L D1,D0; EOR.L D0,D2; SWAP D2; ADDQ.L #1,D4; DBF D3,loop; BRA.S loop
// 38 cycles for 5 instructions (7.6 per instruction).
void BM_RegisterLoop(benchmark::State &state) {
    const std::initializer_list<u16> program = {0xd081, 0xb182, 0x4842, 0x5284, 0x51cb, 0xfff6, 0x60f2};
    std::memset(mem, 0, sizeof mem);
    u32 a = 0x1000;
    for (u16 w : program) poke16(a, w), a += 2;
    setup_cpu(0x1000);
    char missing[128] = "";
    for (u16 op : {0xd081, 0xb182, 0x4842, 0x5284, 0x51cb, 0x60f2})
        if (m68k_jump_table[op] == op_illegal)
            std::snprintf(missing + std::strlen(missing), sizeof missing - std::strlen(missing), " %04x", op);
    if (missing[0]) {
        char message[192];
        std::snprintf(message, sizeof message, "handlers not built yet for opwords%s", missing);
        state.SkipWithError(message);
        return;
    }
    m68k_main.dreg[1] = 0x12345;
    run(state, false);
}

// Straight-line MOVE A0,USP (4 cycles each, the cheapest instruction, so the
// most dispatches per cycle) in a block of 4096, closed by a TRAP back to its
// start; the stack the TRAPs push is reset between calls.
void BM_DispatchMoveUsp(benchmark::State &state) {
    std::memset(mem, 0, sizeof mem);
    for (u32 i = 0; i < 4096; i++) poke16(0x1000 + 2 * i, 0x4e60);
    poke16(0x1000 + 2 * 4096, 0x4e40);
    poke32(32 * 4, 0x1000);
    setup_cpu(0x1000);
    run(state, true);
}

// Branches, immediate and bit operations in a counting loop:
//   loop: ADDI.L #1,D0; BTST #0,D0; BEQ.S skip; BCHG #3,D1; skip: DBF D3,loop; BRA.S loop
// 51 cycles for 4.5 instructions on average.
void BM_FlowLoop(benchmark::State &state) {
    const std::initializer_list<u16> program = {0x0680, 0x0000, 0x0001, 0x0800, 0x0000, 0x6704,
                                                0x0841, 0x0003, 0x51cb, 0xffee, 0x60ea};
    std::memset(mem, 0, sizeof mem);
    u32 a = 0x1000;
    for (u16 w : program) poke16(a, w), a += 2;
    setup_cpu(0x1000);
    run(state, false);
}

// A game-like frame loop, assembled at 0x1000 (source in mixed_program.s):
// 64 objects move by their velocities (MOVEM.W of each record, ADD, CMPI,
// Bcc, NEG), bounce off the screen edges and are written back with
// MOVE.W (An)+; a sprite table is built (ADDI, ADDQ, an indexed MOVE.B
// lookup, LSL, ORI, MOVE.W to (An)+); a checksum of ADD, EOR, TST and Bcc;
// then BSR to a routine that saves registers with MOVEM.L, mixes a table of
// longs (MOVE.L, LSL, SWAP, ADD.L, CMPI.L, Scc, ANDI, EXT, SUB) and
// returns, and BRA back to the frame.
const u16 mixed_program[] = {
    0x41f8, 0x4000, 0x43f8, 0x5000, 0x45f8, 0x7000, 0x7e3f, 0x7c00, 0x7a01, 0x4c90, 0x000f, 0xd042, 0x0c40,
    0x0140, 0x6306, 0x4442, 0xd042, 0xd042, 0xd243, 0x0c41, 0x00e0, 0x6306, 0x4443, 0xd243, 0xd243, 0x30c0,
    0x30c1, 0x30c2, 0x30c3, 0x3801, 0x0644, 0x0080, 0x32c4, 0x32c5, 0x5245, 0x1832, 0x7000, 0xe54c, 0x0044,
    0x8000, 0x32c4, 0x3800, 0x0644, 0x0080, 0x32c4, 0xdc40, 0xb346, 0x4a42, 0x6a02, 0x5246, 0x51cf, 0xffac,
    0x4269, 0xfffa, 0x31c6, 0x3ffe, 0x6104, 0x6000, 0xff8c, 0x48e7, 0xf0c0, 0x43f8, 0x6000, 0x700f, 0x2211,
    0x2401, 0xe789, 0x4842, 0xd282, 0xd286, 0x22c1, 0x0c81, 0x4000, 0x0000, 0x55c3, 0x0203, 0x0001, 0x4883,
    0x9c43, 0x51c8, 0xffe0, 0x4cdf, 0x030f, 0x4e75,
};

void BM_MixedProgram(benchmark::State &state) {
    std::memset(mem, 0, sizeof mem);
    u32 a = 0x1000;
    for (u16 w : mixed_program) poke16(a, w), a += 2;
    for (u32 i = 0; i < 64; i++) {
        const u32 object = 0x4000 + 8 * i;
        poke16(object, (i * 37) % 320);
        poke16(object + 2, (i * 53) % 224);
        poke16(object + 4, (u16)((int)(i % 7) - 3));
        poke16(object + 6, (u16)((int)(i % 5) - 2));
        byte(0x7000 + i) = (u8)(i * 3);
    }
    // An opword without a handler enters the illegal-instruction vector,
    // which stops the CPU: a trial run shows whether every handler is in.
    poke32(4 * 4, 0x800);
    poke16(0x800, 0x4e72), poke16(0x802, 0x2700);
    setup_cpu(0x1000);
    m68k_run(100000, M68K_RUN_SINGLE);
    if (m68k_main.exec_flags & M68K_FLAG_STOPPED) {
        char message[96];
        u32 at = peek32(m68k_main.areg[7] + 2);
        std::snprintf(message, sizeof message, "handler not built yet for opword %04x at %04x", peek16(at), at);
        state.SkipWithError(message);
        return;
    }
    setup_cpu(0x1000);
    run(state, false);
}

} // namespace

BENCHMARK(BM_RegisterLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchMoveUsp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedProgram)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
