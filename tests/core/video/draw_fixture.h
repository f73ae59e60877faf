#pragma once
// Hand-built VDP state for the renderer tests: VRAM tiles, name tables,
// sprite entries, registers, and the line buffer read back after drawing.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/video/draw.h"

namespace fixture {

// Clears VRAM, CRAM, VSRAM, the registers and the renderers' flags, and sets
// a displayed 40-cell screen with no converter.
inline void reset_video()
{
    std::memset(Kesu.vram, 0, sizeof Kesu.vram);
    std::memset(Kesu.cram, 0, sizeof Kesu.cram);
    std::memset(Kesu.vsram, 0, sizeof Kesu.vsram);
    std::memset(&Kesu.video, 0, sizeof Kesu.video);
    Kesu.m.palette_dirty = 0;
    KesuOptions = 0;
    render_status = 0;
    Kesu.video.reg[1] = 0x44;  // display on
    Kesu.video.reg[12] = 0x81; // 40 cells
    KesuDrawSetOutput(-1);
    KesuDrawScanEnd = nullptr;
}

inline void reg(int n, u8 value) { Kesu.video.reg[n] = value; }

// One row of a 32-byte tile from eight hex digits, pixel 0 first
// ("12300000": pixels 1, 2, 3 then transparent).
inline void tile_row(int tile, int row, const char *pixels)
{
    auto nib = [&](int i) { return u16(std::stoi(std::string(1, pixels[i]), nullptr, 16)); };
    u16 *w = &Kesu.vram[(tile * 16 + row * 2) & 0x7fff];
    w[0] = u16(nib(0) << 12 | nib(1) << 8 | nib(2) << 4 | nib(3));
    w[1] = u16(nib(4) << 12 | nib(5) << 8 | nib(6) << 4 | nib(7));
}

// A whole 8x8 tile of one colour.
inline void solid_tile(int tile, int colour)
{
    for (int r = 0; r < 8; r++) {
        const u16 v = u16(colour * 0x1111);
        Kesu.vram[tile * 16 + r * 2] = v;
        Kesu.vram[tile * 16 + r * 2 + 1] = v;
    }
}

// A tile whose row r is colour rows[r] in every pixel.
inline void striped_tile(int tile, const std::array<int, 8> &rows)
{
    for (int r = 0; r < 8; r++) {
        const u16 v = u16(rows[r] * 0x1111);
        Kesu.vram[tile * 16 + r * 2] = v;
        Kesu.vram[tile * 16 + r * 2 + 1] = v;
    }
}

// Tile word helpers.
constexpr u16 PRI = 0x8000, VFLIP = 0x1000, HFLIP = 0x0800;
constexpr u16 pal(int p) { return u16(p << 13); }

// Name table entry at cell (col, row) of a table at byte address base whose
// rows are `width` cells wide.
inline void cell(u32 base, int width, int col, int row, u16 word)
{
    Kesu.vram[(base / 2 + row * width + col) & 0x7fff] = word;
}

// Sprite attribute entry n of the table at byte address sat.
inline void sprite(u32 sat, int n, int x, int y, int wcells, int hcells, int link, u16 tile_word)
{
    u16 *e = &Kesu.vram[(sat / 2 + n * 4) & 0x7fff];
    e[0] = u16(y);
    e[1] = u16(((wcells - 1) << 10) | ((hcells - 1) << 8) | link);
    e[2] = tile_word;
    e[3] = u16(x);
}

// The 320 pixels of the line buffer (positions 8-327).
inline std::vector<u8> screen_pixels()
{
    return std::vector<u8>(KesuDrawLineBuf + 8, KesuDrawLineBuf + 328);
}

} // namespace fixture
