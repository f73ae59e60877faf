#pragma once
// What the graphics chip reads for a point, computed here from the stamp
// layout and the geometry of rotations and flips, for the tests to compare
// the chip's image with.

#include "core/types.h"

// The stamp dot each (flip, rotation) reads for the point (x', y'), from the
// geometry rather than a table: a flip mirrors x, then each quarter turn of
// the rotation takes (x, y) to (S - y, x).
inline void expected_dot(u32 flip, u32 rot, u32 S, u32 x, u32 y, u32 &sx, u32 &sy)
{
    sx = flip ? S - x : x;
    sy = y;
    for (u32 r = 0; r < rot; r++) {
        const u32 t = sx;
        sx = S - sy;
        sy = t;
    }
}

// The dot value at map point (x, y) (whole dots) of a one-screen map of
// 16x16 stamps at `map` in host-order Word RAM; 0 outside the 256x256 dots.
inline u32 reference_point(const u8 *wram, u32 map, u32 x, u32 y)
{
    if (x >= 256 || y >= 256) return 0;
    const u32 a = map + 2 * ((y / 16) * 16 + x / 16);
    const u32 entry = u32(wram[a]) | u32(wram[a + 1]) << 8;
    const u32 number = entry & 0x7ff;
    if (!number) return 0;
    u32 sx, sy;
    expected_dot(entry >> 15, (entry >> 13) & 3, 15, x % 16, y % 16, sx, sy);
    const u32 cell = (sx / 8) * 2 + sy / 8;
    const u32 byte = number * 128 + cell * 32 + (sy % 8) * 4 + (sx % 8) / 2;
    const u8 b = wram[byte ^ 1];
    return sx % 2 ? b & 15 : b >> 4;
}
