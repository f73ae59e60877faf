// The opcode jump table: every opword starts on op_illegal, then each
// family's records store their handler at exactly the opwords of their form.

#include <cstring>

#include "core/m68k/ops.h"

m68k_handler m68k_jump_table[65536];
int m68k_table_built;

static const m68k_family families[] = {
    {"system", m68k_ops_system},         {"flow", m68k_ops_flow},
    {"divchk", m68k_ops_divchk},         {"immediate", m68k_ops_immediate},
    {"bit", m68k_ops_bit},               {"move", m68k_ops_move},
    {"single", m68k_ops_single},         {"movem", m68k_ops_movem},
    {"misc", m68k_ops_misc},             {"scc", m68k_ops_scc},
    {"quick", m68k_ops_quick},           {"logic", m68k_ops_logic},
    {"arith", m68k_ops_arith},           {"addr_arith", m68k_ops_addr_arith},
    {"extended", m68k_ops_extended},     {"mulexg", m68k_ops_mulexg},
    {"shift", m68k_ops_shift},
};

std::span<const m68k_family> m68k_families(void) { return families; }

// Stores op's handler at every opword of its form, walking only the bits the
// mask leaves free.
static void store(const m68k_op &op) {
    const u32 free_bits = ~(u32)op.mask & 0xffff;
    u32 bits = 0;
    do {
        u32 w = op.match | bits;
        if (m68k_op_covers(op, w)) m68k_jump_table[w] = op.handler;
        bits = (bits - free_bits) & free_bits;
    } while (bits != 0);
}

void m68k_build_table(void) {
    for (m68k_handler &entry : m68k_jump_table) entry = op_illegal;
    for (const m68k_family &family : families)
        for (const m68k_op &op : family.ops()) store(op);
    m68k_jump_table[0x4afc] = op_illegal; // ILLEGAL itself
    m68k_table_built = 1;
}

const char *m68k_handler_name(m68k_handler handler) {
    for (const m68k_family &family : families)
        for (const m68k_op &op : family.ops())
            if (op.handler == handler) return op.name;
    return nullptr;
}

m68k_handler m68k_find_handler(const char *name) {
    for (const m68k_family &family : families)
        for (const m68k_op &op : family.ops())
            if (std::strcmp(op.name, name) == 0) return op.handler;
    return nullptr;
}
