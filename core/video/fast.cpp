// The fast whole-frame renderer: the planes, the window and the sprites of
// a frame drawn as whole 8x8 tiles, each plane walked once with its
// high-priority tiles deferred to a list.

#include "core/video/fast.h"

#include <algorithm>
#include <cstring>

#include "core/video/tile_row.h"

namespace {

constexpr int ROW = 512;         // bytes between frame buffer rows
constexpr int FILLED_ROWS = 232; // the top guard and 224 picture lines
constexpr int TILE_ROWS = 28;    // only 224 lines are drawn, also in 30-row mode

alignas(8) u8 fast_frame_area[240 * ROW];

// The flips are chosen without branching: tiles of all four kinds mix
// freely in a plane.
inline int draw_tile(u8 *dst, int tile, u64 bits, bool hflip, bool vflip)
{
    const int first = tile & 0x7ff0;
    const int last = vflip ? 7 : 0;
    int blank = 1;
    for (int r = 0; r < 8; r++) blank &= tile_row_put(dst + (r ^ last) * ROW, tile_row_load(first + 2 * r), bits, hflip);
    return blank;
}

// Draws a tile with the palette and flips of a name-table or sprite word t
// (bit 11 horizontal flip, 12 vertical flip, 13-14 the palette); a
// name-table word also names the tile (bits 0-10). Return 1 when the tile
// is blank.
int draw_cell(u8 *dst, u32 t, int tile)
{
    return draw_tile(dst, tile, tile_row_bits((t >> 9) & 0x30), t & 0x800, t & 0x1000);
}

int draw_name(u8 *dst, u32 t) { return draw_cell(dst, t, int(t & 0x7ff) * 16); }

// Never equal to a 16-bit tile word: no tile has been found blank yet.
constexpr u32 NO_BLANK = ~0u;

const u8 *regs() { return Kesu.video.reg; }
bool h40() { return regs()[12] & 1; }

u16 vram_word(int index) { return Kesu.vram[index & 0x7fff]; }

} // namespace

u8 *KesuFastFrameBuf = fast_frame_area;
void (*KesuFastFrameHook)(void);
u32 fast_hi_list_a[FAST_HI_LIST_WORDS];
u32 fast_hi_list_b[FAST_HI_LIST_WORDS];

int fast_tile(u8 *dst, int tile, u32 bits) { return draw_tile(dst, tile, tile_row_bits(bits), false, false); }
int fast_tile_hflip(u8 *dst, int tile, u32 bits) { return draw_tile(dst, tile, tile_row_bits(bits), true, false); }
int fast_tile_vflip(u8 *dst, int tile, u32 bits) { return draw_tile(dst, tile, tile_row_bits(bits), false, true); }
int fast_tile_hvflip(u8 *dst, int tile, u32 bits) { return draw_tile(dst, tile, tile_row_bits(bits), true, true); }

void fast_draw_plane(int plane_b, u32 *hi_list, fast_rect rect)
{
    const u8 *reg = regs();
    const int plane = plane_b ? 1 : 0;
    static constexpr int width_shifts[4] = {5, 6, 6, 7};
    const int width_shift = width_shifts[reg[16] & 3];
    const int width_mask = (1 << width_shift) - 1;
    int height_mask = ((reg[16] >> 4) & 3) * 32 + 31;
    if ((reg[16] & 3) == 1) height_mask = std::min(height_mask, 63);
    if ((reg[16] & 3) >= 2) height_mask = 31;
    const int name_base = plane_b ? (reg[4] & 7) * 0x1000 : (reg[2] & 0x38) * 0x200;

    // Horizontal scroll: one value for the screen, or the entry of each
    // tile row's first screen line.
    const int hscroll_base = reg[13] * 0x200 + plane;
    const bool hscroll_per_row = reg[11] & 3;
    const int vs = Kesu.vsram[plane];
    const int fine = vs & 7;
    const int plane_row0 = (vs & 0x1ff) >> 3;
    const int r1 = rect.r1 + (fine ? 1 : 0);

    hi_list[0] = u32(8 - fine);
    u32 *hi = hi_list + 1;
    u32 blank = NO_BLANK;
    for (int k = rect.r0; k < r1; k++) {
        int hs_index = hscroll_base;
        if (hscroll_per_row && k) hs_index += 16 * k - 2 * fine;
        const int hs = vram_word(hs_index);
        const int off = ((hs - 1) & 7) + 1;
        const int columns = rect.c1 - rect.c0 + (off != 8);
        const int plane_col0 = rect.c0 + ((-hs) >> 3);
        const int name_row = name_base + (((k + plane_row0) & height_mask) << width_shift);
        int x = off + 8 * rect.c0;
        u8 *dst = KesuFastFrameBuf + (8 * k + 8 - fine) * ROW + x;
        for (int j = 0; j < columns; j++, x += 8, dst += 8) {
            u32 t = vram_word(name_row + ((plane_col0 + j) & width_mask));
            if (t == blank) continue;
            if (t & 0x8000)
                *hi++ = t | u32(x) << 16 | u32(k) << 27;
            else if (draw_name(dst, t))
                blank = t;
        }
    }
    *hi = 0;
}

void fast_draw_window(fast_rect rect, int priority)
{
    const u8 *reg = regs();
    const int base = (reg[3] & (h40() ? 0x3c : 0x3e)) * 0x200;
    const int shift = h40() ? 6 : 5;
    if (((vram_word(base + (rect.r0 << shift) + rect.c0) >> 15) & 1) != priority) return;
    u32 blank = NO_BLANK;
    for (int r = rect.r0; r < rect.r1; r++) {
        u8 *dst = KesuFastFrameBuf + (8 + 8 * r) * ROW + 8 + 8 * rect.c0;
        for (int c = rect.c0; c < rect.c1; c++, dst += 8) {
            u32 t = vram_word(base + (r << shift) + c);
            if (t != blank && draw_name(dst, t)) blank = t;
        }
    }
}

void fast_draw_high_list(const u32 *hi_list)
{
    u8 *top = KesuFastFrameBuf + hi_list[0] * ROW;
    u32 blank = NO_BLANK;
    for (const u32 *e = hi_list + 1; *e; e++) {
        u32 t = *e & 0xffff;
        if (t == blank) continue;
        u8 *dst = top + (*e >> 27) * 8 * ROW + ((*e >> 16) & 0x1ff);
        if (draw_name(dst, t)) blank = t;
    }
}

void fast_draw_sprites(int priority, int width)
{
    const int sat = (regs()[5] & (h40() ? 0x7e : 0x7f)) * 0x100;

    // Collect the sprites of this priority along the links, keeping the
    // range of lines that sprites at x = 0 have not masked yet.
    int collected[80];
    int count = 0;
    int lo = 0, hi = 224;
    bool masked = false;
    int mask_lo = 0, mask_hi = 0;
    int entry = 0;
    for (int n = 0; n < 80; n++) {
        const int w = sat + entry * 4;
        const u16 size = vram_word(w + 1);
        int top = (vram_word(w) & 0x1ff) - 128;
        int bottom = top + 8 * (((size >> 8) & 3) + 1);
        if (bottom > lo && top <= hi) {
            const int x = vram_word(w + 3) & 0x1ff;
            if (x) {
                const int bx = x - 120;
                if (((vram_word(w + 2) >> 15) & 1) == priority && bx >= -23 && bx < width)
                    collected[count++] = w;
            } else {
                if (masked) {
                    // Join a masked range that touches the pending one.
                    if (mask_hi + 1 >= top && bottom >= mask_hi && mask_lo < top)
                        top = mask_lo;
                    else if (mask_hi + 1 >= top && bottom < mask_hi && bottom >= mask_lo - 1 &&
                             mask_lo >= top)
                        bottom = mask_hi;
                }
                if (top <= lo) {
                    lo = bottom + 1;
                } else if (bottom >= hi) {
                    hi = top - 1;
                } else {
                    masked = true;
                    mask_lo = top;
                    mask_hi = bottom;
                }
            }
        }
        entry = size & 0x7f;
        if (!entry) break;
    }

    // Draw them whole, the first collected last (on top).
    while (count--) {
        const int w = collected[count];
        const u16 size = vram_word(w + 1);
        const u32 attr = vram_word(w + 2);
        const int height = ((size >> 8) & 3) + 1;
        const int cols = ((size >> 10) & 3) + 1;
        const int row_top = (vram_word(w) & 0x1ff) - 128 + 8;
        const int col_left = (vram_word(w + 3) & 0x1ff) - 120;
        const bool hflip = attr & 0x800, vflip = attr & 0x1000;
        for (int k = 0; k < height; k++) {
            const int row = row_top + 8 * k;
            if (row <= 0) continue;
            if (row >= FILLED_ROWS) break;
            const int cell_row = vflip ? height - 1 - k : k;
            for (int c = 0; c < cols; c++) {
                const int col = col_left + 8 * c;
                if (col <= 0) continue;
                if (col >= 328) break;
                const int tile = int(attr & 0x7ff) + (hflip ? cols - 1 - c : c) * height + cell_row;
                draw_cell(KesuFastFrameBuf + row * ROW + col, attr, (tile & 0x7ff) * 16);
            }
        }
    }
}

void fast_draw_frame(void)
{
    if (KesuFastFrameHook) KesuFastFrameHook();
    const u8 *reg = regs();
    std::memset(KesuFastFrameBuf, reg[7] & 0x3f, FILLED_ROWS * ROW);
    if (!(reg[1] & 0x40)) return;

    // Layout: plane A, and the window by rows (register 18) and by columns
    // (register 17).
    const int cells = h40() ? 40 : 32;
    const int half = cells / 2;
    const fast_rect screen = {0, cells, 0, TILE_ROWS};
    fast_rect plane_a = screen;
    fast_rect windows[2];
    int window_count = 0;
    bool whole_window = false;

    const int v = reg[18], vp = v & 0x1f;
    if (v == 0x80) {
        whole_window = true;
    } else if (!(v & 0x80)) {
        if (vp >= TILE_ROWS) {
            whole_window = true;
        } else if (vp) {
            windows[window_count++] = {0, cells, 0, vp};
            plane_a.r0 = vp;
        }
    } else if (vp < TILE_ROWS) {
        windows[window_count++] = {0, cells, vp, TILE_ROWS};
        plane_a.r1 = vp;
    }
    if (!whole_window) {
        const int h = reg[17], hp = h & 0x1f;
        if (h & 0x80) {
            if (!hp) {
                whole_window = true;
            } else if (hp < half) {
                windows[window_count++] = {2 * hp, cells, 0, TILE_ROWS};
                plane_a.c1 = 2 * hp;
            }
        } else if (hp) {
            if (hp < half) {
                windows[window_count++] = {0, 2 * hp, 0, TILE_ROWS};
                plane_a.c0 = 2 * hp;
            } else {
                whole_window = true;
            }
        }
    }
    if (whole_window) {
        windows[0] = screen;
        window_count = 1;
    }

    // Low pass.
    fast_draw_plane(1, fast_hi_list_b, screen);
    if (whole_window) {
        fast_hi_list_a[0] = 8;
        fast_hi_list_a[1] = 0;
    } else {
        fast_draw_plane(0, fast_hi_list_a, plane_a);
    }
    for (int i = 0; i < window_count; i++) fast_draw_window(windows[i], 0);
    const int width = h40() ? 328 : 264;
    fast_draw_sprites(0, width);

    // High pass.
    if (fast_hi_list_b[1]) fast_draw_high_list(fast_hi_list_b);
    if (fast_hi_list_a[1]) fast_draw_high_list(fast_hi_list_a);
    for (int i = 0; i < window_count; i++) fast_draw_window(windows[i], 1);
    fast_draw_sprites(1, width);
}
