#pragma once
// The machine's Z80: the one interpreter context and the glue that maps its
// memory and ports and packs its state record.

#include "core/z80/z80.h"

extern z80cpu_context z80_cpu;

void z80_init(void);
void z80_reset(void);
void z80_exit(void);
void z80_debug_text(char *out);
void z80_pack(void *rec);         // fills bytes 0-59 of a 96-byte record
void z80_unpack(const void *rec);
