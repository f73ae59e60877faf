// m68k-vectors PATH...: runs 68000 single-step test vectors (files or
// directories of .json / .json.gz) through the interpreter and compares
// registers, SR, PC, memory and cycle counts with each vector's final state.
//
// Memory is a flat 16 MB, masked to 24 bits, behind the context's callbacks
// and fetch map. One instruction runs per test, with no interrupt and no
// trace step (the vectors take none).
//
// Differences that the interpreter makes on purpose are listed in the
// deviation table below; nothing else is skipped. With --pending-ok, tests
// whose opword still reaches op_illegal although the vector expects an
// instruction are counted as pending rather than failed (their handler
// family has not been built yet). --require-line N (after --pending-ok)
// takes the opword line N (0-15) out of that allowance: files that mix
// families check the lines whose handlers are all built.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/m68k/ops.h"
#include "tools/support/flat_memory.h"
#include "tools/support/vector_file.h"

using nlohmann::json;

namespace {

// ---------------------------------------------------------------------------
// Flat memory, with a log of the bytes written. A word read takes the
// aligned word that holds its address.

using flat_memory::byte;
using flat_memory::mem;
std::vector<u32> written; // byte addresses the instruction wrote

u32 read_word(u32 a) { return m68k::host16((uintptr_t)&mem[a & 0xfffffe]); }
u32 read_long(u32 a) { return (read_word(a) << 16) | read_word(a + 2); }
void write_byte(u32 a, u32 v) {
    byte(a) = (u8)v;
    written.push_back(a & 0xffffff);
}
void write_word(u32 a, u32 v) {
    write_byte(a & ~1u, v >> 8);
    write_byte(a | 1u, v);
}
void write_long(u32 a, u32 v) {
    write_word(a, v >> 16);
    write_word(a + 2, v);
}
constexpr flat_memory::bus vector_bus = {flat_memory::read_byte, read_word, read_long, write_byte, write_word, write_long};

m68k_context cpu;

// ---------------------------------------------------------------------------
// What a vector shows.

const char *const dnames[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
const char *const anames[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};

u32 vector_long(const json &ram, u32 address) {
    u32 v = 0;
    int found = 0;
    for (const json &cell : ram) {
        u32 a = cell[0].get<u32>();
        if (a >= address && a < address + 4) {
            v |= cell[1].get<u32>() << (8 * (3 - (a - address)));
            found++;
        }
    }
    return found == 4 ? v : 0xffffffff;
}

// The vector raises an address error (a read or write that faulted).
bool has_address_error(const json &test) {
    for (const json &t : test["transactions"]) {
        std::string kind = t[0].get<std::string>();
        if (kind == "re" || kind == "we") return true;
    }
    return false;
}

// The faulting address that the vector's address-error frame holds.
u32 frame_access_address(const json &test) {
    const json &fin = test["final"];
    return vector_long(fin["ram"], fin["ssp"].get<u32>() + 2);
}

// The vector ends in the handler of exception vector v: the final PC lies 4
// past the handler address read from the vector table.
bool takes_vector(const json &test, int v) {
    u32 handler = vector_long(test["initial"]["ram"], (u32)v * 4);
    return handler != 0xffffffff && ((test["final"]["pc"].get<u32>() - 4) & ~1u) == (handler & ~1u);
}

// The operand of a one-operand byte instruction: the low byte of Dn for a
// register form, else the first data byte the vector reads; -1 if none.
int byte_operand(const json &test) {
    const json &init = test["initial"];
    u32 op = init["prefetch"][0].get<u32>();
    if (((op >> 3) & 7) == 0) {
        const char dn[3] = {'d', (char)('0' + (op & 7)), 0};
        return (int)(init[dn].get<u32>() & 0xff);
    }
    for (const json &t : test["transactions"]) {
        if (t[0].get<std::string>() != "r") continue;
        u32 fc = t[2].get<u32>();
        if (fc != 1 && fc != 5) continue; // program fetches
        u32 data = t[5].get<u32>();
        return (int)(t[6].get<u32>() ? data >> 8 : data & 0xff);
    }
    return -1;
}

// ABCD or SBCD whose decimal correction takes a step that valid digits
// (0-9) never reach, so that only digits 0xA-0xF lead there: ABCD carries
// from an r of 0x9A-0x9F; SBCD corrects a low-digit difference of 10 or
// more, borrows from an r of 0x9A or more, or corrects an r of -6 to -1
// into 0x9A-0x9F. Elsewhere invalid digits give the chip's result.
// The operands are the low bytes of Dy and Dx, or the bytes below Ay and
// Ax, taken in that order (a byte steps A7 by 2; with Ax = Ay the
// destination lies below).
bool decimal_step_beyond_valid_digits(const json &test) {
    const json &init = test["initial"];
    u32 op = init["prefetch"][0].get<u32>();
    u32 rx = (op >> 9) & 7, ry = op & 7, s, d;
    if (!(op & 8)) {
        s = init[dnames[ry]].get<u32>();
        d = init[dnames[rx]].get<u32>();
    } else {
        auto an = [&](u32 n) {
            bool super = init["sr"].get<u32>() & 0x2000;
            return init[n < 7 ? anames[n] : super ? "ssp" : "usp"].get<u32>();
        };
        auto byte_in = [&](u32 a) {
            for (const json &cell : init["ram"])
                if (cell[0].get<u32>() == (a & 0xffffff)) return cell[1].get<u32>();
            return 0u;
        };
        u32 ay = an(ry) - (ry == 7 ? 2 : 1);
        u32 ax = (rx == ry ? ay : an(rx)) - (rx == 7 ? 2 : 1);
        s = byte_in(ay);
        d = byte_in(ax);
    }
    const int x = (init["sr"].get<u32>() >> 4) & 1;
    const int dl = int(d & 0x0f), sl = int(s & 0x0f), dh = int(d & 0xf0), sh = int(s & 0xf0);
    if ((op >> 12) == 0xc) { // ABCD
        int lo = dl + sl + x;
        if (lo >= 10) lo += 6;
        const int r = lo + dh + sh;
        return r >= 0x9a && r <= 0x9f;
    }
    int lo = dl - sl - x; // SBCD
    if (lo >= 10) return true;
    if (lo < 0) lo -= 6;
    const int r = lo + dh - sh;
    return r >= 0x9a || (r >= -6 && r <= -1);
}

// ---------------------------------------------------------------------------
// Documented deviations: each row names the vector files (the name before
// the first '.', "*" for every file), the tests it applies to, the field and
// the reason, as this interpreter's design gives it.

// How the interpreter's run of a test went, for the rows that depend on it.
struct outcome {
    bool address_error; // it took an address error (only jumps raise them)
    u32 target;         // then: the low word of the odd target, from its frame
    u32 pc;             // the PC after the instruction
};

// data_address_error: the vector faults on an odd data access, which this
// interpreter passes to the callbacks: it took no address error and the
// vector's faulting address is not where its PC went.
// jump_address_error: both took the address error for the same odd target.
// even_short_branch: the vector faults on an odd branch target; the
// interpreter took no address error and went to the even address below it.
// overflow: the vector's final SR has V set. no_exception: the vector ends
// in no exception handler. low_digit_f_with_x: the byte operand's low digit
// is 0xf and X is set. decimal_step_beyond_valid_digits: see there.
enum class when {
    always,
    data_address_error,
    jump_address_error,
    exception,
    even_short_branch,
    overflow,
    no_exception,
    low_digit_f_with_x,
    decimal_step_beyond_valid_digits,
};
// sr_bits: SR bits not compared, in the SR and in the SR word an exception
// pushed. length_up_to: the interpreter's count may exceed the vector's by
// 0 to cycle_delta. count_decremented: the low word of the opword's Dn
// (bits 0-2) is expected one below the vector's. ram_kept: the memory the
// vector writes keeps its initial bytes.
enum class field { test, sr_bits, length, frame, length_up_to, count_decremented, ram_kept };

struct deviation {
    const char *instructions = "";
    when applies = when::always;
    int vector_lo = 0, vector_hi = 0; // for when::exception
    field what = field::test;
    u32 sr_mask = 0;     // field::sr_bits: SR bits not compared
    int cycle_delta = 0; // field::length: expected = vector length + delta; INT_MIN: not compared
    const char *reason = "";
    // The row applies only to opwords w with (w & opword_mask) == opword_match.
    u16 opword_mask = 0, opword_match = 0;
};


const deviation deviations[] = {
    // Memory accesses and exceptions.
    {"*", when::data_address_error, 0, 0, field::test, 0, 0,
     "no odd-address check on data accesses: word and long accesses at odd addresses go to the memory callbacks"},
    {"*", when::jump_address_error, 0, 0, field::frame, 0, 0,
     "the address-error frame holds the target's low word, zeros and 0x0012, not the chip's access details"},
    {"*", when::jump_address_error, 0, 0, field::sr_bits, 0x8000, 0, "exception entry keeps T set"},
    {"*", when::jump_address_error, 0, 0, field::length, 0, INT_MIN,
     "an address error ends the run slice and counts it as used"},
    {"*", when::exception, 4, 47, field::sr_bits, 0x8000, 0,
     "exception entry keeps T set (only the trace exception clears it)"},

    // Status register and system instructions.
    {"ANDItoSR MOVEtoSR MOVEtoUSP MOVEfromUSP RESET RTE STOP", when::exception, 8, 8, field::length, 0, +4,
     "a privilege violation costs 38 (MC68000: 34); by EORI and ORI to SR it costs the chip's 34"},
    {"TRAP", when::exception, 32, 47, field::length, 0, +4, "TRAP costs 38 (MC68000: 34)"},
    {"TRAPV", when::exception, 7, 7, field::length, 0, +4, "a trapping TRAPV costs 38 (MC68000: 34)"},
    {"ILLEGAL_LINEA ILLEGAL_LINEF", when::exception, 10, 11, field::length, 0, -30,
     "line 1010 and line 1111 cost 4 (MC68000: 34)"},

    // Branches, jumps and subroutines; DIVU, DIVS, CHK; immediate and bit
    // operations.
    {.instructions = "Bcc", .applies = when::even_short_branch, .what = field::test,
     .reason = "a short conditional branch drops bit 0 of its displacement and never raises the address error: "
               "an odd displacement branches to the even address one below the odd target"},
    {.instructions = "DBcc", .applies = when::jump_address_error, .what = field::count_decremented,
     .reason = "DBcc with an odd target decrements its counter, then takes the address error"},
    {.instructions = "JSR", .applies = when::jump_address_error, .what = field::test,
     .reason = "JSR pushes its return address before the odd target's address error is taken"},
    {.instructions = "DIVU DIVS", .applies = when::always, .what = field::length, .cycle_delta = INT_MIN,
     .reason = "division always takes the MC68000's longest time plus addressing (DIVU (xxx).L and (d8,PC,Xn) "
               "10 more), never a shorter data-dependent one"},
    {.instructions = "DIVU DIVS", .applies = when::overflow, .what = field::sr_bits, .sr_mask = 0x0d,
     .reason = "division overflow sets V and leaves N, Z and C as they were (MC68000: C cleared, N and Z undefined)"},
    {.instructions = "CHK", .applies = when::always, .what = field::sr_bits, .sr_mask = 0x07,
     .reason = "CHK leaves Z, V and C as they were (MC68000: undefined)"},
    {.instructions = "CHK", .applies = when::no_exception, .what = field::sr_bits, .sr_mask = 0x08,
     .reason = "CHK without a trap changes no flag (MC68000: N undefined)"},
    {.instructions = "CHK", .applies = when::exception, .vector_lo = 6, .vector_hi = 6, .what = field::length,
     .cycle_delta = INT_MIN, .reason = "a CHK trap costs 40 plus the whole instruction time (MC68000: 40 plus the "
                                       "addressing time)"},
    {.instructions = "BCHG BCLR BSET", .applies = when::always, .what = field::length_up_to, .cycle_delta = 2,
     .reason = "on a data register BCHG, BCLR and BSET take their longest time whatever the bit number",
     .opword_mask = 0x0038, .opword_match = 0x0000},
    {.instructions = "BTST", .applies = when::always, .what = field::length, .cycle_delta = -2,
     .reason = "BTST Dn,#imm takes the published 8 cycles (dynamic BTST 4 plus the immediate's 4)",
     .opword_mask = 0xf1ff, .opword_match = 0x013c},
    {.instructions = "AND", .applies = when::always, .what = field::length, .cycle_delta = -2,
     .reason = "ANDI.L #imm,Dn takes the published 14 cycles", .opword_mask = 0xfff8, .opword_match = 0x0280},

    // MOVE, MOVEA and lines 4 to 7.
    {.instructions = "TAS", .applies = when::always, .what = field::ram_kept,
     .reason = "TAS on memory writes its byte back only on the sub 68000; the main 68000 only reads it and sets "
               "the flags (TAS Dn writes no memory either way)"},
    // The memory modes of TAS: opwords 0x4ad0-0x4adf and 0x4ae0-0x4af9.
    {.instructions = "TAS", .applies = when::always, .what = field::length, .cycle_delta = +4,
     .reason = "TAS on memory costs 14 plus the effective-address time (MC68000: 10 plus)",
     .opword_mask = 0xfff0, .opword_match = 0x4ad0},
    {.instructions = "TAS", .applies = when::always, .what = field::length, .cycle_delta = +4,
     .reason = "TAS on memory costs 14 plus the effective-address time (MC68000: 10 plus)",
     .opword_mask = 0xffe0, .opword_match = 0x4ae0},
    {.instructions = "NBCD", .applies = when::always, .what = field::sr_bits, .sr_mask = 0x0a,
     .reason = "NBCD leaves V unchanged and sets N from its result, also when operand and X are both 0 "
               "(MC68000: N and V undefined)"},
    {.instructions = "NBCD", .applies = when::low_digit_f_with_x, .what = field::test,
     .reason = "NBCD corrects a result whose low digit is 0xa to the next ten, which also meets a non-BCD "
               "operand with low digit 0xf and X set (0xbf with X gives 0xe0, the chip 0xda)"},
    {.instructions = "LINK", .applies = when::always, .what = field::test,
     .reason = "LINK A7 pushes the decremented stack pointer (the chip pushes A7 as it was before LINK)",
     .opword_mask = 0xffff, .opword_match = 0x4e57},

    // Lines 8 to E.
    {.instructions = "MULU MULS", .applies = when::always, .what = field::length, .cycle_delta = INT_MIN,
     .reason = "MULU and MULS cost 54 plus the effective-address time whatever the operands (MC68000: 38 plus 2 "
               "for each 1 bit of the source (MULU) or each change between adjacent bits of the source with a 0 "
               "below it (MULS))"},
    {.instructions = "ABCD SBCD", .applies = when::always, .what = field::sr_bits, .sr_mask = 0x02,
     .reason = "ABCD and SBCD keep V, which the MC68000 leaves undefined"},
    {.instructions = "ABCD SBCD", .applies = when::decimal_step_beyond_valid_digits, .what = field::test,
     .reason = "digits 0xA-0xF go through the same decimal correction as valid ones (the low digit adjusted by 6 "
               "when it reaches 10 or (SBCD) goes below 0, the byte by 0xA0 when it then reaches 0x9A or (SBCD) "
               "goes below 0), which gives another result than the chip's where it takes a step that valid digits "
               "never reach: ABCD carrying from 0x9A-0x9F; SBCD correcting a low difference of 10 or more, borrowing "
               "from 0x9A or more, or correcting -6 to -1"},
};

bool names_instruction(const char *list, const std::string &instruction) {
    if (std::strcmp(list, "*") == 0) return true;
    std::string s = std::string(" ") + list + " ";
    return s.find(" " + instruction + " ") != std::string::npos;
}

bool row_applies(const deviation &d, const std::string &instruction, const json &test, const outcome &run) {
    if (!names_instruction(d.instructions, instruction)) return false;
    if ((test["initial"]["prefetch"][0].get<u32>() & d.opword_mask) != d.opword_match) return false;
    switch (d.applies) {
    case when::always: return true;
    case when::data_address_error:
        return has_address_error(test) && !run.address_error && (frame_access_address(test) & ~1u) != (run.pc & ~1u);
    case when::jump_address_error:
        return has_address_error(test) && run.address_error && (frame_access_address(test) & 0xffff) == run.target;
    case when::exception:
        for (int v = d.vector_lo; v <= d.vector_hi; v++)
            if (takes_vector(test, v)) return true;
        return false;
    case when::even_short_branch:
        return has_address_error(test) && !run.address_error && (frame_access_address(test) & 1) &&
               frame_access_address(test) - 1 == run.pc;
    case when::overflow: return (test["final"]["sr"].get<u32>() & 2) != 0;
    case when::no_exception:
        for (int v = 2; v <= 47; v++)
            if (takes_vector(test, v)) return false;
        return true;
    case when::low_digit_f_with_x: {
        int b = byte_operand(test);
        return b >= 0 && (b & 0xf) == 0xf && (test["initial"]["sr"].get<u32>() & 0x10);
    }
    case when::decimal_step_beyond_valid_digits: return decimal_step_beyond_valid_digits(test);
    }
    return false;
}

// The deviations of one test, merged. Later rows refine earlier ones.
struct allowance {
    bool skip_test = false;
    bool skip_frame = false;
    u32 sr_mask = 0;
    bool length_compared = true;
    int cycle_delta = 0;
    int cycle_excess = 0; // the count may exceed the expected one by up to this
    bool count_decremented = false;
    bool ram_kept = false;
};

allowance allowances(const std::string &instruction, const json &test, const outcome &run) {
    allowance a;
    for (const deviation &d : deviations) {
        if (!row_applies(d, instruction, test, run)) continue;
        switch (d.what) {
        case field::test: a.skip_test = true; break;
        case field::frame: a.skip_frame = true; break;
        case field::sr_bits: a.sr_mask |= d.sr_mask; break;
        case field::length:
            a.length_compared = d.cycle_delta != INT_MIN;
            a.cycle_delta = a.length_compared ? d.cycle_delta : 0;
            break;
        case field::length_up_to: a.cycle_excess = d.cycle_delta; break;
        case field::count_decremented: a.count_decremented = true; break;
        case field::ram_kept: a.ram_kept = true; break;
        }
    }
    return a;
}

// ---------------------------------------------------------------------------
// One test.


void load(const json &init) {
    const json &ram = init["ram"];
    for (const json &cell : ram) byte(cell[0].get<u32>()) = (u8)cell[1].get<u32>();
    u32 pc = init["pc"].get<u32>() - 4;
    const json &prefetch = init["prefetch"];
    for (int i = 0; i < 2; i++) {
        u32 w = prefetch[i].get<u32>();
        byte(pc + 2 * i) = (u8)(w >> 8);
        byte(pc + 2 * i + 1) = (u8)w;
    }

    m68k_context fresh;
    flat_memory::attach(fresh, vector_bus);
    for (int i = 0; i < 8; i++) fresh.dreg[i] = init[dnames[i]].get<u32>();
    for (int i = 0; i < 7; i++) fresh.areg[i] = init[anames[i]].get<u32>();
    fresh.sr = (u16)init["sr"].get<u32>();
    bool super = fresh.sr & 0x2000;
    fresh.areg[7] = init[super ? "ssp" : "usp"].get<u32>();
    fresh.other_sp = init[super ? "usp" : "ssp"].get<u32>();
    fresh.pc = pc;
    cpu = fresh;
}

void clear(const json &test) {
    for (const char *side : {"initial", "final"})
        for (const json &cell : test[side]["ram"]) byte(cell[0].get<u32>()) = 0;
    u32 pc = test["initial"]["pc"].get<u32>() - 4;
    for (u32 i = 0; i < 4; i++) byte(pc + i) = 0;
    for (u32 a : written) byte(a) = 0;
    written.clear();
}

struct result {
    bool pending = false, skipped = false;
    std::vector<std::string> mismatches;
};

std::string hex(u32 v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

void expect(result &r, const char *name, u32 got, u32 want) {
    if (got != want) r.mismatches.push_back(std::string(name) + ": got " + hex(got) + ", want " + hex(want));
}

// Bit n set: a test whose opword lies in line n may be pending.
u32 pending_lines = 0;

result run_test(const std::string &instruction, const json &test) {
    result r;
    const json &init = test["initial"];
    const json &fin = test["final"];
    u32 opword = init["prefetch"][0].get<u32>();
    if (((pending_lines >> (opword >> 12)) & 1) && m68k_jump_table[opword] == op_illegal && !takes_vector(test, 4)) {
        r.pending = true;
        return r;
    }

    load(init);
    m68k_current = &cpu;
    int cycles = m68k_execute_one();
    outcome run{(cpu.exec_flags & M68K_FLAG_ADDRESS_ERROR) != 0, 0, cpu.pc};
    if (run.address_error) run.target = read_word(cpu.areg[7]);
    allowance allow = allowances(instruction, test, run);
    if (allow.skip_test) {
        r.skipped = true;
        clear(test);
        return r;
    }

    for (int i = 0; i < 8; i++) {
        u32 want = fin[dnames[i]].get<u32>();
        if (allow.count_decremented && (u32)i == (opword & 7)) want = (want & 0xffff0000u) | ((want - 1) & 0xffff);
        expect(r, dnames[i], cpu.dreg[i], want);
    }
    for (int i = 0; i < 7; i++) expect(r, anames[i], cpu.areg[i], fin[anames[i]].get<u32>());
    bool super = cpu.sr & 0x2000;
    expect(r, "usp", super ? cpu.other_sp : cpu.areg[7], fin["usp"].get<u32>());
    expect(r, "ssp", super ? cpu.areg[7] : cpu.other_sp, fin["ssp"].get<u32>());
    expect(r, "sr", cpu.sr & ~allow.sr_mask, fin["sr"].get<u32>() & ~allow.sr_mask);
    // The vector's PC runs 4 ahead of the next instruction because of the
    // prefetch queue, which STOP leaves unfilled: a stopped CPU's PC is the
    // vector's as it stands.
    u32 want_pc = fin["pc"].get<u32>() - ((cpu.exec_flags & M68K_FLAG_STOPPED) ? 0 : 4);
    expect(r, "pc", cpu.pc, want_pc);
    if (allow.length_compared) {
        int want = test["length"].get<int>() + allow.cycle_delta;
        if (cycles < want || cycles > want + allow.cycle_excess) expect(r, "length", (u32)cycles, (u32)want);
    }

    // Memory: every byte of the final RAM, and nothing written elsewhere. The
    // SR word of an exception frame is compared under the SR mask.
    u32 frame_lo = fin["ssp"].get<u32>() & 0xffffff, frame_hi = frame_lo + 14;
    auto in_frame = [&](u32 a) { return allow.skip_frame && a >= frame_lo && a < frame_hi; };
    bool pushed_sr = false;
    for (int v = 4; v <= 47 && !pushed_sr; v++) pushed_sr = takes_vector(test, v);
    // Where the interpreter keeps memory that the vector writes, the final
    // bytes are the initial ones (memory starts clear).
    std::map<u32, u32> kept;
    if (allow.ram_kept)
        for (const json &cell : init["ram"]) kept[cell[0].get<u32>()] = cell[1].get<u32>();
    std::vector<u32> expected_addresses;
    bool ram_reported = false;
    for (const json &cell : fin["ram"]) {
        u32 a = cell[0].get<u32>();
        expected_addresses.push_back(a);
        if (in_frame(a) || ram_reported) continue;
        const u32 expected = allow.ram_kept ? kept[a] : cell[1].get<u32>();
        u32 want = expected, got = byte(a);
        if (pushed_sr && (a == frame_lo || a == frame_lo + 1)) {
            u32 mask = a == frame_lo ? allow.sr_mask >> 8 : allow.sr_mask & 0xff;
            want &= ~mask;
            got &= ~mask;
        }
        if (got != want) {
            r.mismatches.push_back("ram[" + hex(a) + "]: got " + hex(byte(a)) + ", want " + hex(expected));
            ram_reported = true;
        }
    }
    std::sort(expected_addresses.begin(), expected_addresses.end());
    for (u32 a : written) {
        if (!std::binary_search(expected_addresses.begin(), expected_addresses.end(), a) && !in_frame(a)) {
            r.mismatches.push_back("ram: wrote " + hex(a) + ", which the vector leaves alone");
            break;
        }
    }
    clear(test);
    return r;
}

// ---------------------------------------------------------------------------
// Files.

// The instruction a file holds: its name up to the first '.'.
std::string instruction_of(const std::string &path) {
    std::string base = std::filesystem::path(path).filename().string();
    return base.substr(0, base.find('.'));
}

struct totals {
    long passed = 0, failed = 0, pending = 0, skipped = 0;
};

bool run_file(const std::string &path, totals &all) {
    json tests;
    if (const char *error = read_vector_file(path, tests)) {
        std::printf("%s: %s\n", path.c_str(), error);
        all.failed++;
        return false;
    }
    std::string instruction = instruction_of(path);
    totals t;
    std::vector<std::string> shown;
    for (const json &test : tests) {
        result r = run_test(instruction, test);
        if (r.pending)
            t.pending++;
        else if (r.skipped)
            t.skipped++;
        else if (r.mismatches.empty())
            t.passed++;
        else {
            t.failed++;
            if (shown.size() < 5) {
                std::string line = "  " + test["name"].get<std::string>() + ": ";
                for (size_t i = 0; i < r.mismatches.size() && i < 4; i++)
                    line += (i ? "; " : "") + r.mismatches[i];
                shown.push_back(line);
            }
        }
    }
    std::printf("%s: %ld passed, %ld failed", path.c_str(), t.passed, t.failed);
    if (t.skipped) std::printf(" (%ld skipped as documented deviations)", t.skipped);
    if (t.pending) std::printf(" (%ld pending: handler not built yet)", t.pending);
    std::printf("\n");
    for (const std::string &line : shown) std::printf("%s\n", line.c_str());
    all.passed += t.passed;
    all.failed += t.failed;
    all.pending += t.pending;
    all.skipped += t.skipped;
    return t.failed == 0;
}

bool is_vector_file(const std::filesystem::path &p) {
    std::string name = p.filename().string();
    auto ends = [&](const char *s) {
        size_t n = std::strlen(s);
        return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
    };
    return ends(".json") || ends(".json.gz");
}

} // namespace

int main(int argc, char **argv) {
    bool pending_ok = false;
    u32 required_lines = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--pending-ok") {
            pending_ok = true;
            continue;
        }
        if (arg == "--require-line" && i + 1 < argc) {
            char *end;
            unsigned long line = std::strtoul(argv[++i], &end, 0);
            if (*end || line > 15) {
                std::fprintf(stderr, "--require-line: %s is no opword line (0-15)\n", argv[i]);
                return 2;
            }
            required_lines |= 1u << line;
            continue;
        }
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::string> found;
            for (const auto &entry : std::filesystem::directory_iterator(arg, ec))
                if (entry.is_regular_file() && is_vector_file(entry.path())) found.push_back(entry.path().string());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: m68k-vectors [--pending-ok [--require-line N]...] PATH...\n"
                             "  PATH: .json or .json.gz vector files, or directories of them\n");
        return 2;
    }
    pending_lines = pending_ok ? 0xffff & ~required_lines : 0;

    m68k_init();
    totals all;
    bool ok = true;
    for (const std::string &f : files) ok &= run_file(f, all);
    std::printf("%ld passed, %ld failed", all.passed, all.failed);
    if (all.skipped) std::printf(" (%ld skipped as documented deviations)", all.skipped);
    if (all.pending) std::printf(" (%ld pending: handler not built yet)", all.pending);
    std::printf("\n");
    return ok ? 0 : 1;
}
