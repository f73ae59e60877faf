// Branches, jumps and subroutines: BRA, BSR and Bcc (short and word
// displacement), DBcc, JMP, JSR, RTS, RTR.
// (No handlers registered yet: their opwords stay on op_illegal.)

#include "core/m68k/ops.h"

m68k_op_list m68k_ops_flow(void) { return {}; }
