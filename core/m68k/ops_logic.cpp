// Logic operations: OR, AND, EOR.
// (No handlers registered yet: their opwords stay on op_illegal.)

#include "core/m68k/ops.h"

m68k_op_list m68k_ops_logic(void) { return {}; }
