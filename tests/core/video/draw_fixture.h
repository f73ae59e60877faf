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

// ---------------------------------------------------------------------------
// A standard layout for the line renderer tests (byte addresses).

constexpr u32 PLANE_A = 0xc000, PLANE_B = 0xe000, WINDOW = 0xb000, SAT = 0xa800, HSCROLL = 0xac00;

// Registers for the layout above, a 64x32-cell plane and a 40-cell screen.
inline void standard_layout()
{
    reg(2, PLANE_A >> 10);
    reg(3, WINDOW >> 10);
    reg(4, PLANE_B >> 13);
    reg(5, SAT >> 9);
    reg(13, HSCROLL >> 10);
    reg(16, 0x01);
}

inline void hscroll(int line, u16 a, u16 b)
{
    Kesu.vram[HSCROLL / 2 + 2 * line] = a;
    Kesu.vram[HSCROLL / 2 + 2 * line + 1] = b;
}

// The pattern: 128 tiles (1-128) in which every pixel's colour depends on
// the tile, the column and the row, spread over a plane so that cells and
// pixels are told apart by their bytes.
inline int pattern_tile(int col, int row) { return 1 + (col & 15) + 16 * (row & 7); }
inline int pattern_colour(int tile, int i, int r) { return 1 + (tile * 3 + i + r * 5) % 15; }
inline int pattern_palette(int col, int row) { return (col + row) & 3; }

inline void make_pattern_tiles()
{
    for (int t = 1; t <= 128; t++)
        for (int r = 0; r < 8; r++) {
            u16 *w = &Kesu.vram[t * 16 + r * 2];
            u32 v = 0;
            for (int i = 0; i < 8; i++) v = v << 4 | u32(pattern_colour(t, i, r));
            w[0] = u16(v >> 16);
            w[1] = u16(v);
        }
}

// Fills a name table of `width` x `height` cells with the pattern; `extra`
// is ORed into every tile word (priority).
inline void pattern_plane(u32 base, int width, int height, u16 extra = 0)
{
    for (int r = 0; r < height; r++)
        for (int c = 0; c < width; c++)
            cell(base, width, c, r, u16(pattern_tile(c, r) | pal(pattern_palette(c, r)) | extra));
}

// The pattern's pixel byte at plane pixel (px, py) of a plane of the given
// size in pixels.
inline u8 pattern_pixel(int px, int py, int width_px, int height_px)
{
    px = ((px % width_px) + width_px) % width_px;
    py = ((py % height_px) + height_px) % height_px;
    const int col = px >> 3, row = py >> 3;
    return u8(pattern_palette(col, row) << 4 | pattern_colour(pattern_tile(col, row), px & 7, py & 7));
}

// Draws one line after a frame start and returns its 320 pixels.
inline std::vector<u8> render_line(int line)
{
    draw_frame_start();
    draw_line(line);
    return screen_pixels();
}

} // namespace fixture
