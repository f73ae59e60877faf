// Status-register and system instructions: MOVE to SR, ANDI/EORI/ORI to SR,
// RTE, STOP, RESET, MOVE USP, TRAP, TRAPV, and the handlers of opwords that
// are no instruction (illegal, line 1010, line 1111).
//
// Where this differs from the MC68000: STOP ends the run slice and consumes
// it; TRAP and a trapping TRAPV cost 38 (chip: 34), line 1010 and line 1111
// cost 4 (34), a privilege violation 38 (34), by EORI and ORI to SR 34.

#include "core/m68k/ops.h"

using namespace m68k;

namespace {

// A privileged instruction in user mode: exception 8 pushing the opword's
// address, before any extension word or operand is touched.
void privilege_violation(int further) {
    m68k_exception(8, opword_pc(), 34);
    charge(further);
}

// ANDI, EORI and ORI to SR: the immediate combined with the live SR.
enum class sr_op { and_, eor, or_ };
template <sr_op op> void sr_immediate() {
    if (!m68k_flag_s) return privilege_violation(op == sr_op::and_ ? 4 : 0);
    u32 sr = pack_sr();
    u32 imm = fetch16() & 0xa71f;
    if constexpr (op == sr_op::and_) sr &= imm;
    if constexpr (op == sr_op::eor) sr ^= imm;
    if constexpr (op == sr_op::or_) sr |= imm;
    write_sr(sr, 20);
}

struct move_to_sr {
    static constexpr name_str name = "op_move_to_sr";
    static constexpr u16 match = 0x46c0, mask = 0xffc0;
    template <class Ea> static void run() {
        if (!m68k_flag_s) return privilege_violation(4);
        u32 v = ea_operand<Ea, sz_w>(reg_lo()).read();
        write_sr(v, 12 + ea_cycles<Ea, sz_w>);
    }
};

void op_rte() {
    if (!m68k_flag_s) return privilege_violation(4);
    unpack_sr(pop16());
    u32 pc = pop32();
    set_pc(pc);
    if (!m68k_flag_s) swap_sp();
    m68k_current->exec_flags &= ~(M68K_FLAG_ADDRESS_ERROR | M68K_FLAG_TRACE_STEP | M68K_FLAG_TRACE_TAKEN);
    // An odd return address is never fetched from: it raises the address
    // error as the other returns do.
    if (pc & 1) return m68k_address_error(pc);
    charge_sr_write(20);
}

void op_stop() {
    if (!m68k_flag_s) return privilege_violation(4);
    load_sr(fetch16() & 0xa71f);
    m68k_current->cycles_left = -4;
    m68k_current->exec_flags |= M68K_FLAG_STOPPED;
}

void op_reset() {
    if (!m68k_flag_s) return privilege_violation(4);
    if (m68k_current->reset_callback) m68k_current->reset_callback();
    charge(132);
}

void op_move_to_usp() {
    if (!m68k_flag_s) return privilege_violation(4);
    m68k_current->other_sp = areg(reg_lo());
    charge(4);
}

void op_move_from_usp() {
    if (!m68k_flag_s) return privilege_violation(4);
    areg(reg_lo()) = m68k_current->other_sp;
    charge(4);
}

void op_trap() {
    int vector = 32 + (int)(m68k_opcode & 15);
    m68k_exception(vector, live_pc(), m68k_exception_cycles[vector]);
    charge(4);
}

void op_trapv() {
    if (m68k_flag_v & 0x80) m68k_exception(7, live_pc(), 34);
    charge(4);
}

void op_aline() { m68k_exception(10, opword_pc(), 4); }
void op_fline() { m68k_exception(11, opword_pc(), 4); }

constexpr auto ops = join(ops_over<move_to_sr>(ea_data{}),
                          std::array<m68k_op, 13>{{
                              {"op_andi_sr", sr_immediate<sr_op::and_>, 0x027c, 0xffff, 0},
                              {"op_eori_sr", sr_immediate<sr_op::eor>, 0x0a7c, 0xffff, 0},
                              {"op_ori_sr", sr_immediate<sr_op::or_>, 0x007c, 0xffff, 0},
                              {"op_rte", op_rte, 0x4e73, 0xffff, 0},
                              {"op_stop", op_stop, 0x4e72, 0xffff, 0},
                              {"op_reset", op_reset, 0x4e70, 0xffff, 0},
                              {"op_move_to_usp", op_move_to_usp, 0x4e60, 0xfff8, 0},
                              {"op_move_from_usp", op_move_from_usp, 0x4e68, 0xfff8, 0},
                              {"op_trap", op_trap, 0x4e40, 0xfff0, 0},
                              {"op_trapv", op_trapv, 0x4e76, 0xffff, 0},
                              {"op_illegal", op_illegal, 0x4afc, 0xffff, 0},
                              {"op_aline", op_aline, 0xa000, 0xf000, 0},
                              {"op_fline", op_fline, 0xf000, 0xf000, 0},
                          }});

} // namespace

// Every opword without an instruction, and ILLEGAL itself.
void op_illegal() { m68k_exception(4, opword_pc(), 34); }

m68k_op_list m68k_ops_system(void) { return ops; }
