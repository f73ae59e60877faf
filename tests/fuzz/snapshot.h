#pragma once
// The machine saved once and put back before each input, so that every
// input runs from the same state and a fault reproduces from its input
// alone. A snapshot holds the core's globals whole (the fuzz build gathers
// them into two sections, tests/fuzz/core_sections.h: the machine record,
// the CPU contexts, the sound chips, the renderers' and the Sega CD's
// state, the cycle counters, the statics of the core's files) and the heap
// blocks the machine owns: the image or Sega CD record at Kesu.rom and the
// save memory. The frontend's own state is not part of it.
//
// The check: one input in MORVALUNE_FUZZ_CHECK (default 64; 1: every input,
// 0: none), chosen by its checksum, is run a second time from the snapshot.
// Both runs must pass every edge of the instrumented code as many times, and
// leave the same memory in those blocks; otherwise the run stops, naming the
// first place where they part. (Two runs may still leave different bytes in
// the padding of the globals' records, which is why the globals themselves
// are not compared.)

#include <sanitizer/common_interface_defs.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cd/mcd.h"
#include "core/kesu.h"

extern "C" {
extern u8 __start_morvalune_core_bss[], __stop_morvalune_core_bss[];
extern u8 __start_morvalune_core_data[], __stop_morvalune_core_data[];
}

namespace fuzz {

// The coverage counters, one per edge, and their program counters (pairs of
// address and flags) in the same order (tests/fuzz/edge_counters.cpp).
struct edge_table {
    u8 *counters;
    size_t count;
    const uintptr_t *pcs;
};
edge_table program_edges(void);

// Copies over the sections, which hold the address sanitizer's red zones
// between the globals, and over the coverage counters: without the
// sanitizers' checks or coverage, and not turned into library calls (which
// the address sanitizer checks).
[[clang::no_sanitize("address", "undefined", "coverage")]] __attribute__((no_builtin)) inline void
copy_raw(u8 *to, const u8 *from, size_t n)
{
    size_t i = 0;
    if (reinterpret_cast<uintptr_t>(to) % 8 == 0 && reinterpret_cast<uintptr_t>(from) % 8 == 0)
        for (; i + 8 <= n; i += 8) *reinterpret_cast<u64 *>(to + i) = *reinterpret_cast<const u64 *>(from + i);
    for (; i < n; i++) to[i] = from[i];
}

struct byte_range {
    u8 *start;
    size_t size;
};

inline const byte_range *global_sections(void)
{
    static const byte_range ranges[2] = {
        {__start_morvalune_core_bss, size_t(__stop_morvalune_core_bss - __start_morvalune_core_bss)},
        {__start_morvalune_core_data, size_t(__stop_morvalune_core_data - __start_morvalune_core_data)}};
    return ranges;
}

struct snapshot_block {
    const char *name;
    u8 *at;
    std::vector<u8> bytes;
};

struct snapshot {
    std::vector<u8> globals; // the bss section, then the data section
    std::vector<snapshot_block> blocks;
};

// Every heap block some snapshot holds: the only ones the machine may point
// to when it is brought back. Never destroyed, so that the leak check at
// exit still finds the blocks held.
inline std::vector<const u8 *> &held_blocks = *new std::vector<const u8 *>;

inline bool held(const u8 *p)
{
    if (!p) return true;
    for (const u8 *h : held_blocks)
        if (h == p) return true;
    return false;
}

// The heap blocks of the machine as they stand.
inline std::vector<snapshot_block> machine_blocks(void)
{
    std::vector<snapshot_block> blocks;
    auto add = [&](const char *name, u8 *at, size_t size) {
        if (at && size) blocks.push_back({name, at, std::vector<u8>(at, at + size)});
    };
    // Of a cartridge buffer only what is ever written: the image (patches
    // write into it) and the guard words after it.
    if (KesuHwFlags & KHW_MCD) add("the Sega CD record", Kesu.rom, Kesu.rom ? MCD_STATE_SIZE : 0);
    else add("the cartridge image", Kesu.rom, Kesu.rom ? Kesu.rom_size + 4 : 0);
    add("the save memory", KesuSram.data, KesuSram.size);
    return blocks;
}

// The machine as it stands, to be brought back before each input.
inline snapshot take_snapshot(void)
{
    snapshot s;
    const byte_range *sections = global_sections();
    s.globals.resize(sections[0].size + sections[1].size);
    copy_raw(s.globals.data(), sections[0].start, sections[0].size);
    copy_raw(s.globals.data() + sections[0].size, sections[1].start, sections[1].size);
    s.blocks = machine_blocks();
    for (const snapshot_block &b : s.blocks) held_blocks.push_back(b.at);
    return s;
}

// For snapshots of several set-ups, one after the other: each keeps the save
// memory its set-up allocated, which the next set-up must not free.
inline snapshot take_snapshot_keeping_memory(void)
{
    snapshot s = take_snapshot();
    KesuSram.data = nullptr;
    KesuSram.size = 0;
    return s;
}

inline void restore(const snapshot &s)
{
    if (!held(Kesu.rom) || !held(KesuSram.data)) {
        std::fprintf(stderr, "fuzz: the input left the machine with a cartridge, record or save memory of its "
                             "own: the machine cannot be brought back\n");
        std::abort();
    }
    const byte_range *sections = global_sections();
    copy_raw(sections[0].start, s.globals.data(), sections[0].size);
    copy_raw(sections[1].start, s.globals.data() + sections[0].size, sections[1].size);
    for (const snapshot_block &b : s.blocks) std::memcpy(b.at, b.bytes.data(), b.bytes.size());
}

// The first byte at which a and b differ, or n.
inline size_t first_difference(const u8 *a, const u8 *b, size_t n)
{
    if (std::memcmp(a, b, n) == 0) return n;
    size_t at = 0;
    while (a[at] == b[at]) at++;
    return at;
}

// Stops the run when the machine record or a heap block of the machine is
// no longer as in the snapshot: for what must leave the machine as it was
// (`what` says what did not).
inline void require_unchanged(const snapshot &s, const char *what)
{
    auto same = [what](const char *name, const u8 *now, const u8 *saved, size_t n) {
        const size_t at = first_difference(now, saved, n);
        if (at == n) return;
        std::fprintf(stderr, "fuzz: %s changed the machine: byte %zu of %s\n", what, at, name);
        std::abort();
    };
    const byte_range &bss = global_sections()[0];
    const u8 *record = reinterpret_cast<const u8 *>(&Kesu);
    if (record < bss.start || record + sizeof Kesu > bss.start + bss.size) {
        std::fprintf(stderr, "fuzz: the machine record lies outside the core's sections\n");
        std::abort();
    }
    same("the machine record", record, s.globals.data() + (record - bss.start), sizeof Kesu);
    for (const snapshot_block &b : s.blocks) same(b.name, b.at, b.bytes.data(), b.bytes.size());
}

// --- the check ----------------------------------------------------------------

inline unsigned check_every(void)
{
    static const unsigned every = [] {
        const char *e = std::getenv("MORVALUNE_FUZZ_CHECK");
        return e && *e ? unsigned(std::strtoul(e, nullptr, 10)) : 64u;
    }();
    return every;
}

inline std::vector<u8> edge_counters(void)
{
    const edge_table edges = program_edges();
    std::vector<u8> c(edges.count);
    copy_raw(c.data(), edges.counters, c.size());
    return c;
}

[[noreturn]] inline void runs_differ(const char *what)
{
    std::fprintf(stderr, "fuzz: run again from the snapshot, the input %s\n", what);
    std::abort();
}

// The edges `body` passes: how many times each (mod 256), and the counters
// after it.
struct edge_run {
    std::vector<u8> passed, after;
};

template <class Body> edge_run count_edges(Body &body)
{
    const std::vector<u8> before = edge_counters();
    body();
    edge_run r{{}, edge_counters()};
    r.passed.resize(before.size());
    for (size_t i = 0; i < before.size(); i++) r.passed[i] = u8(r.after[i] - before[i]);
    return r;
}

inline void require_same_edges(const edge_run &first, const edge_run &second)
{
    for (size_t i = 0; i < first.passed.size(); i++) {
        if (first.passed[i] == second.passed[i]) continue;
        char where[512] = "";
        __sanitizer_symbolize_pc(reinterpret_cast<void *>(program_edges().pcs[2 * i]), "%f (%L)", where,
                                 sizeof where);
        char what[768];
        std::snprintf(what, sizeof what,
                      "took another way: it passed an edge in %s %u times (mod 256), the first time %u", where,
                      unsigned(second.passed[i]), unsigned(first.passed[i]));
        runs_differ(what);
    }
}

inline void require_same_blocks(const std::vector<snapshot_block> &first)
{
    for (const snapshot_block &b : first) {
        const size_t at = first_difference(b.at, b.bytes.data(), b.bytes.size());
        if (at == b.bytes.size()) continue;
        char what[256];
        std::snprintf(what, sizeof what, "left another content in %s: byte %zu differs", b.name, at);
        runs_differ(what);
    }
}

// Runs `body` on the input from the snapshot; an input the check picks runs
// twice, and must run the same way and end with the same memory.
template <class Body> void run_from(const snapshot &s, const u8 *data, size_t size, Body &&body)
{
    restore(s);
    const unsigned every = check_every();
    if (every == 0 || u32(crc32(0, data, uInt(size))) % every != 0) {
        body();
        return;
    }
    const edge_run first = count_edges(body);
    const std::vector<snapshot_block> first_blocks = machine_blocks();
    restore(s);
    const edge_run second = count_edges(body);
    require_same_edges(first, second);
    require_same_blocks(first_blocks);
    // The counters as one run leaves them, for the fuzzer's reckoning.
    copy_raw(program_edges().counters, first.after.data(), first.after.size());
}

} // namespace fuzz
