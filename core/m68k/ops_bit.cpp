// Bit operations BTST, BCHG, BCLR, BSET (static and dynamic), and MOVEP.
// (No handlers registered yet: their opwords stay on op_illegal.)

#include "core/m68k/ops.h"

m68k_op_list m68k_ops_bit(void) { return {}; }
