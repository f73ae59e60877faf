#pragma once
// Little-endian values in byte buffers at any alignment, for the records
// that files and savestates hold.

#include "core/types.h"

inline u16 le_get16(const u8 *p) { return u16(p[0] | p[1] << 8); }
inline u32 le_get32(const u8 *p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

inline void le_put16(u8 *p, u32 v)
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
inline void le_put32(u8 *p, u32 v)
{
    le_put16(p, v);
    le_put16(p + 2, v >> 16);
}
