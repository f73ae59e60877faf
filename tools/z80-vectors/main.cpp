// z80-vectors: runs single-instruction test vectors (gzip-compressed JSON,
// one file per opcode) on the Z80 interpreter over a flat 64 KB memory and
// compares registers, flags, the whole memory, port writes and T-states.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/z80/z80.h"
#include "tools/support/z80_flat.h"
#include "tools/support/vector_file.h"

namespace {

using nlohmann::json;
using engine = z80cpu_engine<z80cpu_flat_memory>;

// Goes to stderr with exit status 2 when the arguments are wrong. Status 1 means a test failed or
// a file could not be used.
const char usage[] =
    "usage: z80-vectors [--verbose] PATH...\n"
    "Each PATH is a .json.gz vector file or a directory of them. Prints one\n"
    "line per file, the fields left out of the comparison with their reasons,\n"
    "and 'N passed, N failed'; exits non-zero when a test failed.\n";

// The instruction a file covers, from its name: "cb_46", "dd_cb____46", "fb".
struct opcode {
    int prefix = 0;     // 0, 0xDD or 0xFD
    int table = 0;      // 0 unprefixed, 0xCB, 0xED; 0xCB after DD/FD is DD CB d op
    int op = 0;
    // The usual split of an opcode into bits 7-6, 5-3 and 2-0. For 0x46 (01 000 110) x is 1, y is
    // 0 and z is 6.
    int x() const { return op >> 6; }
    int y() const { return (op >> 3) & 7; }
    int z() const { return op & 7; }
};

// Splits a file name into hex bytes, then takes an optional index prefix, an optional table byte
// and exactly one opcode. "dd_cb____46" gives prefix 0xDD, table 0xCB, op 0x46. On false, out may
// already be partly filled: "dd" alone sets the prefix and then fails for want of an opcode.
bool parse_name(const std::string &stem, opcode &out)
{
    std::vector<int> bytes;
    size_t i = 0;
    while (i < stem.size()) {
        // Underscores may stand anywhere and in any number, so the gap where DD CB has its
        // displacement adds no byte.
        if (stem[i] == '_') { i++; continue; }
        unsigned v;
        if (i + 2 > stem.size() || std::sscanf(stem.substr(i, 2).c_str(), "%2x", &v) != 1) return false;
        bytes.push_back(int(v));
        i += 2;
    }
    if (bytes.empty() || bytes.size() > 3) return false;
    size_t k = 0;
    if (bytes[k] == 0xDD || bytes[k] == 0xFD) out.prefix = bytes[k++];
    // A table byte needs another byte after it; the last byte of the name is kept for op.
    if (k + 1 < bytes.size() && (bytes[k] == 0xCB || bytes[k] == 0xED)) out.table = bytes[k++];
    if (k + 1 != bytes.size()) return false;
    out.op = bytes[k];
    return true;
}

// What a test leaves out of the comparison, and why: each rule names the
// fields and the behaviour of this interpreter that the vectors (taken from
// the chip) model differently.
enum : unsigned {
    NOT_A = 1,          // register A
    NOT_T = 2,          // the T-state count
    NOT_IFF1 = 4,
    AFTER_NOP = 8,      // PC compared one NOP (1 byte) later
};
struct skip_rule {
    const char *fields;
    const char *reason;
    // Gets the final state too, because whether a block instruction repeated shows only in its PC.
    bool (*applies)(const opcode &o, const json &initial, const json &final);
    u8 f_bits;          // F bits not compared
    unsigned other;     // NOT_* / AFTER_NOP
    // Counts over all files of the run, whether or not the test then passes.
    int used = 0;       // tests the rule touched
};

bool always(const opcode &, const json &, const json &) { return true; }
// Under CB, x = 1 is the BIT group and z = 6 its (HL) operand. The prefixed forms do not match, so
// their F is compared in full.
bool is_bit_hl(const opcode &o, const json &, const json &)
{
    return o.prefix == 0 && o.table == 0xCB && o.x() == 1 && o.z() == 6;
}
// When q equals F, the previous instruction is taken to have set the flags and bits 5 and 3 stay
// in the comparison.
bool is_scf_ccf_after_no_flags(const opcode &o, const json &in, const json &)
{
    return o.table == 0 && (o.op == 0x37 || o.op == 0x3F) && in["q"] != in["f"];
}
// Register codes 4 and 5 are H and L, which a DD or FD prefix turns into the index halves. DD 65
// (LD IXh,IXl) has y = 4, z = 5 and matches.
bool is_index_half(const opcode &o, const json &, const json &)
{
    if (!o.prefix || o.table) return false;
    auto half = [](int r) { return r == 4 || r == 5; };
    int x = o.x(), y = o.y(), z = o.z();
    // Code 6 is the memory operand, next to which H and L keep their plain meaning: DD 66 is LD
    // H,(IX+d) and does not match. A half loaded into itself, such as DD 64, is left out too, so
    // its T-states are compared.
    if (x == 1) return o.op != 0x76 && y != 6 && z != 6 && (half(y) || half(z)) && y != z;
    if (x == 2) return half(z);
    // With x = 0, z picks INC, DEC or LD n and y names the register. Opcodes with x = 3 end here
    // as false.
    return x == 0 && (z == 4 || z == 5 || z == 6) && half(y);
}
bool is_halt(const opcode &o, const json &, const json &) { return o.table == 0 && o.op == 0x76; }
bool is_ei_with_iff1_clear(const opcode &o, const json &in, const json &)
{
    return o.table == 0 && o.op == 0xFB && in["iff1"] == 0;
}
// Matches ED 4D, 5D, 6D and 7D. The odd y tells them from the RETN group: 0x4D has y = 1, 0x45 has
// y = 0 and keeps its IFF1 check.
bool is_reti(const opcode &o, const json &, const json &)
{
    return o.table == 0xED && o.x() == 1 && o.z() == 5 && (o.y() & 1);
}
bool is_ld_a_r(const opcode &o, const json &, const json &) { return o.table == 0xED && o.op == 0x5F; }
// Matches A0-A3, A8-AB, B0-B3 and B8-BB. z selects load, compare, input or output, and y of 6 or 7
// marks the repeating forms: 0xB3 has y = 6, z = 3 and is OTIR.
bool is_block(const opcode &o) { return o.table == 0xED && o.x() == 2 && o.y() >= 4 && o.z() <= 3; }
bool is_block_io(const opcode &o, const json &, const json &) { return is_block(o) && o.z() >= 2; }
bool is_ini(const opcode &o, const json &, const json &)
{
    return o.table == 0xED && (o.op == 0xA2 || o.op == 0xB2);
}
// A pass that will repeat puts PC back on the instruction itself, so equal start and end PCs tell
// it from the last pass, which moves on by two.
bool is_repeating(const opcode &o, const json &in, const json &out)
{
    return is_block(o) && o.y() >= 6 && in["pc"] == out["pc"];
}
bool is_repeating_io(const opcode &o, const json &in, const json &out)
{
    return is_repeating(o, in, out) && o.z() >= 2;
}

// Several rules can apply to one test, and their effects add up whatever their order. A repeating
// INIR pass loses H and C, P/V, and bits 5 and 3, which leaves 0xC2 (S, Z and N) of F compared.
// The rows with neither F bits nor flags only feed the closing report: run_test has no check for
// those fields.
skip_rule skip_rules[] = {
    {"R bits 0-6", "R advances by one per 4 T-states of run time, not per opcode fetch", always, 0,
     0},
    {"WZ", "WZ (MEMPTR) is not modelled", always, 0, 0},
    {"q, p", "whether the last instruction set F (q) or was LD A,I/R (p) is not kept", always, 0, 0},
    {"ei", "no EI flag between instructions: the instruction after EI runs in the same run",
     always, 0, 0},
    {"F bits 5, 3 of BIT n,(HL)", "taken from the tested bit alone, not from WZ", is_bit_hl, 0x28,
     0},
    {"F bits 5, 3 of SCF, CCF after an instruction that left F", "taken from A alone (no q)",
     is_scf_ccf_after_no_flags, 0x28, 0},
    {"T-states of the IXh, IXl, IYh, IYl forms", "charged 9 (LD IXh,n too)", is_index_half, 0,
     NOT_T},
    {"T-states of HALT", "HALT uses up the rest of the run's budget", is_halt, 0, NOT_T},
    {"T-states of EI with IFF1 clear; PC one NOP later",
     "EI runs the next instruction (the cleared memory's NOP) in the same run and drops what it "
     "overspent",
     is_ei_with_iff1_clear, 0, NOT_T | AFTER_NOP},
    {"IFF1 after RETI", "RETI leaves IFF1 as it is", is_reti, 0, NOT_IFF1},
    {"A, F bits 7, 6, 5, 3 of LD A,R", "A gets R as it advances (one per 4 T-states)", is_ld_a_r,
     0xE8, NOT_A},
    {"F bits H, C of INI, IND, OUTI, OUTD and their repeats", "always cleared", is_block_io,
     Z80_HF | Z80_CF, 0},
    {"F bit P/V of INI, INIR", "parity taken with C - 1, as for IND", is_ini, Z80_PF, 0},
    {"F bits 5, 3 of a repeating pass", "those of a single pass", is_repeating, 0x28, 0},
    {"F bit P/V of a repeating INIR, INDR, OTIR, OTDR pass", "that of a single pass",
     is_repeating_io, Z80_PF, 0},
};

// Serves as both data memory and fetch memory of the engine; main connects it once and run_test
// refills it for each test.
u8 ram[65536];
z80cpu_context cpu;

// Port traffic of the running test.
struct port_access {
    u16 port;
    u8 value;
};
std::vector<port_access> port_reads;   // answers to IN, in order
// Index of the next answer not yet given.
size_t port_reads_done;
std::vector<port_access> port_writes;  // what OUT wrote

// Answers strictly in the vector's order. A read from another port than the next one listed, or
// one past the end of the list, gets 0xFF and uses up no answer.
u8 port_in(u16 port)
{
    if (port_reads_done < port_reads.size() && port_reads[port_reads_done].port == port)
        return port_reads[port_reads_done++].value;
    return 0xFF;
}
void port_out(u16 port, u8 value) { port_writes.push_back({port, value}); }

u16 pair(const json &s, const char *hi, const char *lo)
{
    return u16(s[hi].get<int>() << 8 | s[lo].get<int>());
}

// Runs one test; returns an empty string on success, else what differed.
std::string run_test(const opcode &o, const json &t)
{
    const json &in = t["initial"], &want = t["final"];
    u8 f_mask = 0xFF;
    unsigned skip = 0;
    // Collects what this test leaves out before it runs: F bits are removed from the mask, the
    // other exclusions are gathered in skip.
    for (skip_rule &r : skip_rules) {
        if (!r.applies(o, in, want)) continue;
        r.used++;
        f_mask &= u8(~r.f_bits);
        skip |= r.other;
    }

    // Clearing is part of the test: it puts a NOP (0x00) after an EI, and it matches the zero
    // background of the expected image below.
    std::memset(ram, 0, sizeof ram);
    for (const json &m : in["ram"]) ram[m[0].get<int>() & 0xFFFF] = u8(m[1].get<int>());
    port_reads.clear();
    port_writes.clear();
    port_reads_done = 0;
    // Only reads are queued here, as input for the run. The writes are what the run is compared
    // with afterwards.
    if (t.contains("ports"))
        for (const json &p : t["ports"])
            if (p[2] == "r") port_reads.push_back({u16(p[0].get<int>()), u8(p[1].get<int>())});

    // The reset has to come first, since it would overwrite registers loaded before it.
    z80cpu_reset(&cpu);
    cpu.af = pair(in, "a", "f");
    cpu.bc = pair(in, "b", "c");
    cpu.de = pair(in, "d", "e");
    cpu.hl = pair(in, "h", "l");
    cpu.ix = u16(in["ix"].get<int>());
    cpu.iy = u16(in["iy"].get<int>());
    cpu.sp = u16(in["sp"].get<int>());
    cpu.af2 = u16(in["af_"].get<int>());
    cpu.bc2 = u16(in["bc_"].get<int>());
    cpu.de2 = u16(in["de_"].get<int>());
    cpu.hl2 = u16(in["hl_"].get<int>());
    cpu.i_reg = u8(in["i"].get<int>());
    cpu.im = u8(in["im"].get<int>());
    // The vectors hold a plain number here and the context its own flag value, so the checks below
    // reduce the context's side to 0 or 1 again.
    cpu.iff1 = in["iff1"].get<int>() ? Z80_IFF_ON : 0;
    cpu.iff2 = in["iff2"].get<int>() ? Z80_IFF_ON : 0;
    z80cpu_set_reg(&cpu, Z80_REG_R, u32(in["r"].get<int>()));
    z80cpu_set_reg(&cpu, Z80_REG_PC, u32(in["pc"].get<int>()));

    // The first instruction already uses up a budget of one T-state, so the run ends after it and
    // returns the T-states spent, which may be more than one.
    int used = engine::exec(&cpu, 1);

    std::string diff;
    char line[160];
    // Adds to diff instead of stopping, so one report lists every field that differs.
    auto check = [&](const char *name, u32 got, u32 expected) {
        if (got == expected) return;
        std::snprintf(line, sizeof line, " %s %04x want %04x;", name, got, expected);
        diff += line;
    };
    int want_pc = want["pc"].get<int>();
    // For an EI at 0x1000 the vector expects 0x1001 and the check uses 0x1002; the mask wraps
    // 0xFFFF to 0.
    if (skip & AFTER_NOP) want_pc = (want_pc + 1) & 0xFFFF;
    // A and F are checked apart, unlike the other pairs, because a rule can exclude A or single
    // bits of F.
    if (!(skip & NOT_A)) check("a", cpu.af >> 8, want["a"].get<u32>());
    check("f", cpu.af & f_mask, want["f"].get<u32>() & f_mask);
    check("bc", cpu.bc, pair(want, "b", "c"));
    check("de", cpu.de, pair(want, "d", "e"));
    check("hl", cpu.hl, pair(want, "h", "l"));
    check("ix", cpu.ix, want["ix"].get<u32>());
    check("iy", cpu.iy, want["iy"].get<u32>());
    check("sp", cpu.sp, want["sp"].get<u32>());
    check("pc", z80cpu_get_reg(&cpu, Z80_REG_PC), u32(want_pc));
    check("af'", cpu.af2, want["af_"].get<u32>());
    check("bc'", cpu.bc2, want["bc_"].get<u32>());
    check("de'", cpu.de2, want["de_"].get<u32>());
    check("hl'", cpu.hl2, want["hl_"].get<u32>());
    check("i", cpu.i_reg, want["i"].get<u32>());
    // Bit 7 of R stays put while the lower bits count, so it can be compared even though the count
    // cannot.
    check("r7", z80cpu_get_reg(&cpu, Z80_REG_R) & 0x80, want["r"].get<u32>() & 0x80);
    check("im", cpu.im, want["im"].get<u32>());
    if (!(skip & NOT_IFF1)) check("iff1", cpu.iff1 != 0, want["iff1"].get<u32>());
    check("iff2", cpu.iff2 != 0, want["iff2"].get<u32>());
    // The vector lists one entry per T-state, so the length of the list is the expected count.
    if (!(skip & NOT_T)) check("T-states", u32(used), u32(t["cycles"].size()));
    // The whole 64 KB against the image the vector implies: the initial
    // bytes with the final ones over them, zero elsewhere. A write to a byte
    // the vector does not list shows as well.
    static u8 expected[65536];
    std::memset(expected, 0, sizeof expected);
    for (const json &m : in["ram"]) expected[m[0].get<int>() & 0xFFFF] = u8(m[1].get<int>());
    // Must follow the initial bytes, so that the final value wins where both list an address.
    for (const json &m : want["ram"]) expected[m[0].get<int>() & 0xFFFF] = u8(m[1].get<int>());
    int shown = 0;
    for (u32 a = 0; a < sizeof ram; a++) {
        if (ram[a] == expected[a]) continue;
        // Four differing bytes are printed; the fifth only adds the note and ends the scan.
        if (shown++ == 4) {
            diff += " more memory differs;";
            break;
        }
        std::snprintf(line, sizeof line, " (%04x) %02x want %02x;", a, ram[a], expected[a]);
        diff += line;
    }
    std::vector<port_access> want_writes;
    if (t.contains("ports"))
        for (const json &p : t["ports"])
            if (p[2] == "w") want_writes.push_back({u16(p[0].get<int>()), u8(p[1].get<int>())});
    // The sizes are compared first because std::equal takes its length from the first range alone
    // and would read past a shorter second one. Order, port and value must all agree.
    bool same_writes = want_writes.size() == port_writes.size() &&
                       std::equal(want_writes.begin(), want_writes.end(), port_writes.begin(),
                                  [](const port_access &a, const port_access &b) {
                                      return a.port == b.port && a.value == b.value;
                                  });
    if (!same_writes) diff += " port writes differ;";
    return diff;
}

}  // namespace

int main(int argc, char **argv)
{
    bool verbose = false;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--verbose") { verbose = true; continue; }
        if (arg.starts_with("-")) { std::fputs(usage, stderr); return 2; }
        std::error_code ec;
        // With the error code a missing path is simply not a directory; it is queued as a file and
        // reported in the loop below. Directories are not searched recursively.
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto &e : std::filesystem::directory_iterator(arg))
                if (e.path().string().ends_with(".json.gz")) files.push_back(e.path());
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) { std::fputs(usage, stderr); return 2; }
    // Directory iteration has no defined order; sorting gives the same report order each time.
    std::sort(files.begin(), files.end());

    // Data accesses and fetches go to the same array, so the bytes run_test stores are the ones
    // executed. This setup is done once, before the first test.
    z80cpu_flat_memory::ram = ram;
    z80cpu_init(&cpu);
    z80cpu_map_fetch(&cpu, 0x0000, 0xFFFF, ram);
    z80cpu_set_port_in_cb(&cpu, port_in);
    z80cpu_set_port_out_cb(&cpu, port_out);

    long passed = 0, failed = 0;
    bool file_errors = false;
    for (const auto &path : files) {
        std::string name = path.filename().string();
        // For a name shorter than the suffix the unsigned count wraps and substr stops at the
        // name's end; the ends_with test below then rejects the name.
        std::string stem = name.substr(0, name.size() - std::string(".json.gz").size());
        opcode o;
        json tests;
        // The name is judged before the file is opened, and a null error means that both o and
        // tests are filled.
        const char *error = !name.ends_with(".json.gz") || !parse_name(stem, o)
                                ? "not named after an opcode (hex bytes, '_' between)"
                                : read_vector_file(path.string(), tests);
        if (error) {
            std::printf("%s: %s\n", name.c_str(), error);
            // The remaining files still run, but the exit status will be 1.
            file_errors = true;
            continue;
        }
        long file_passed = 0, file_failed = 0;
        for (const json &t : tests) {
            std::string diff = run_test(o, t);
            if (diff.empty()) {
                file_passed++;
            } else {
                // Without --verbose only the first three failures of a file are printed; all of
                // them are counted.
                if (file_failed < 3 || verbose)
                    std::printf("  %s:%s\n", t["name"].get<std::string>().c_str(), diff.c_str());
                file_failed++;
            }
        }
        std::printf("%s: %ld passed, %ld failed\n", stem.c_str(), file_passed, file_failed);
        passed += file_passed;
        failed += file_failed;
    }

    // Lists every rule, even one that touched no test, so the report shows the full extent of what
    // is left out.
    std::printf("\nNot compared (tests touched):\n");
    for (const skip_rule &r : skip_rules)
        std::printf("  %-56s %5d  %s\n", r.fields, r.used, r.reason);
    std::printf("\n%ld passed, %ld failed\n", passed, failed);
    return failed || file_errors ? 1 : 0;
}
