// Sega CD savestates in their least form: none are written or read.

#include "core/cd/mcd.h"

int KesuCdSaveState(void *) { return 1; }
int KesuCdLoadState(void *) { return 1; }
int KesuCdLoadStateGfx(void *) { return 1; }
