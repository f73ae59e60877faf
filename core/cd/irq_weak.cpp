// Until the sub CPU's interrupt control lands with the machine, the drive and
// the data controller raise their interrupts into this weak stand-in, which
// only marks them pending.

#include "core/cd/mcd.h"

__attribute__((weak)) int s68k_irq_raise(int level)
{
    if (mcd_state *st = mcd()) st->m.s68k_pend_ints |= u8(1 << level);
    return 0;
}
