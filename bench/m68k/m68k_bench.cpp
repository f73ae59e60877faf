// Emulated MHz of the 68000 interpreter: cycles run per host second on
// register-only code from flat memory, one million cycles per run call.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/m68k/ops.h"

namespace {

alignas(2) u8 mem[1 << 24];

u8 &byte(u32 a) { return mem[(a & 0xffffff) ^ 1]; }
u32 read_byte(u32 a) { return byte(a); }
u32 read_word(u32 a) { return (u32)(byte(a) << 8) | byte(a + 1); }
u32 read_long(u32 a) { return (read_word(a) << 16) | read_word(a + 2); }
void write_byte(u32 a, u32 v) { byte(a) = (u8)v; }
void write_word(u32 a, u32 v) { write_byte(a, v >> 8), write_byte(a + 1, v); }
void write_long(u32 a, u32 v) { write_word(a, v >> 16), write_word(a + 2, v); }

void put16(u32 a, u32 w) { write_word(a, w); }

void setup_cpu(u32 pc) {
    m68k_init();
    m68k_context &c = m68k_main;
    c = m68k_context{};
    c.read_byte = read_byte;
    c.read_word = read_word;
    c.read_long = read_long;
    c.write_byte = write_byte;
    c.write_word = write_word;
    c.write_long = write_long;
    for (uintptr_t &bank : c.fetch_bank) bank = (uintptr_t)mem;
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
    for (u16 w : program) put16(a, w), a += 2;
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
    for (u32 i = 0; i < 4096; i++) put16(0x1000 + 2 * i, 0x4e60);
    put16(0x1000 + 2 * 4096, 0x4e40);
    write_long(32 * 4, 0x1000);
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
    for (u16 w : program) put16(a, w), a += 2;
    setup_cpu(0x1000);
    run(state, false);
}

} // namespace

BENCHMARK(BM_RegisterLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchMoveUsp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
