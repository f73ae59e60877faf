// Single-operand operations: NEGX, CLR, NEG, NOT, TST, TAS, NBCD, EXT, SWAP.
// (No handlers registered yet: their opwords stay on op_illegal.)

#include "core/m68k/ops.h"

m68k_op_list m68k_ops_single(void) { return {}; }
