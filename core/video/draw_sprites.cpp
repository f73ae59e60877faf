// The line renderer's sprites: the sprite cache with its band mask, the
// per-line scan with its limits and x = 0 masking, the deferred
// high-priority sprite rows, the accurate mode with its priority buffer and
// collisions, the shadow/highlight operators, and interlace mode 2.

#include "core/video/draw.h"

u32 sprite_cache[80 * 2 + 1];
u32 sprite_band_mask;
u32 sprite_hi_list[21];
s8 sprite_zbuf[DRAW_LINE_BYTES];

namespace {

inline u32 reg(int n) { return Kesu.video.reg[n]; }

// SAT word index of the table's entry 0.
inline u32 sat_base(void)
{
    return (reg(5) & ((reg(12) & 1) ? 0x7e : 0x7f)) << 8;
}

inline u32 sat_word(u32 base, u32 entry, u32 word) { return Kesu.vram[(base + entry * 4 + word) & 0x7fff]; }

// Buffer positions of SAT x 0 and 1: such sprites mask, they are not drawn.
constexpr int MASK_X0 = -120, MASK_X1 = -119;

// Off-screen in x: the right edge at or left of screen x 0 (but SAT x 0 and
// 1 take part in masking), or the left edge past the line.
inline bool sprite_off_x(int bx, int w)
{
    return (bx <= 8 - 8 * w && bx >= -118) || bx >= 328;
}

// h + 1 bands from the sprite's first band on screen.
inline u32 sprite_bands(int top, int h)
{
    const int first = top < 0 ? 0 : top >> 3;
    return u32(((u64(1) << (h + 1)) - 1) << first);
}

inline int cached_top(u32 w0) { return s16(w0 & 0xffff); }
inline int cached_height(u32 w0) { return (w0 >> 24) & 7; }
inline int cached_width(u32 w0) { return (w0 >> 28) & 7; }
inline int cached_x(u32 w1) { return s16(w1 >> 16); }

// ---------------------------------------------------------------------------
// Row writers of the sprites

// Operator pixels: colour 14 highlights, colour 15 shadows the pixel below.
inline u8 op_pixel(u8 below, u32 colour, u32 bits)
{
    if (colour == 14) return u8((below & 0x3f) | 0x80);
    if (colour == 15) return u8((below & 0x3f) | 0xc0);
    return u8(colour | bits);
}

template <bool HFlip>
int row_write_op(int x, int row, u32 bits)
{
    const u32 v = tile_row_load(row);
    if (!v) return 1;
    const u64 px = tile_row_bytes(v, HFlip);
    u8 *d = KesuDrawLineBuf + x;
    for (int i = 0; i < 8; i++)
        if (const u32 c = u32(px >> 8 * i) & 0xf) d[i] = op_pixel(d[i], c, bits);
    return 0;
}

// The accurate mode's writers: a pixel is stored only where no earlier
// sprite of the line owns the position; any overlap is a collision.
template <bool HFlip, bool Op>
int row_write_z(int x, int row, u32 bits, int z)
{
    const u32 v = tile_row_load(row);
    if (!v) return 1;
    const u64 px = tile_row_bytes(v, HFlip);
    u8 *d = KesuDrawLineBuf + x;
    s8 *zb = sprite_zbuf + x;
    bool collision = false;
    for (int i = 0; i < 8; i++) {
        const u32 c = u32(px >> 8 * i) & 0xf;
        if (!c) continue;
        if (zb[i]) collision = true;
        if (zb[i] >= z) continue;
        if (Op && c >= 14) {
            d[i] = op_pixel(d[i], c, bits);
        } else {
            d[i] = u8(c | bits);
            zb[i] = s8(z);
        }
    }
    if (collision) Kesu.video.status |= VDP_ST_COLLISION;
    return 0;
}

} // namespace

int tile_row_write_op(int x, int row, u32 bits) { return row_write_op<false>(x, row, bits); }
int tile_row_write_op_hflip(int x, int row, u32 bits) { return row_write_op<true>(x, row, bits); }
int sprite_row_write_z(int x, int row, u32 bits, int z) { return row_write_z<false, false>(x, row, bits, z); }
int sprite_row_write_z_hflip(int x, int row, u32 bits, int z) { return row_write_z<true, false>(x, row, bits, z); }
int sprite_row_write_z_op(int x, int row, u32 bits, int z) { return row_write_z<false, true>(x, row, bits, z); }
int sprite_row_write_z_op_hflip(int x, int row, u32 bits, int z) { return row_write_z<true, true>(x, row, bits, z); }

// ---------------------------------------------------------------------------
// Sprite cache

void sprite_cache_build(int full)
{
    const u32 base = sat_base();
    u32 *c = sprite_cache;
    u32 entry = 0;
    if (full) {
        u32 bands = 0;
        for (int n = 0; n < 80; n++) {
            const u32 y = sat_word(base, entry, 0), size = sat_word(base, entry, 1);
            const int top = int(y & 0x1ff) - 128;
            const int h = int((size >> 8) & 3) + 1, w = int((size >> 10) & 3) + 1;
            const int bx = int(sat_word(base, entry, 3) & 0x1ff) - 120;
            const bool off_y = !(top <= 240 && top + 8 * h > 0);
            const bool off_x = sprite_off_x(bx, w);
            if (!off_y && !off_x && bx > 8 - 8 * w) bands |= sprite_bands(top, h);
            c[0] = u32(u16(top)) | ((size >> 8) & 0xf) << 16 | (off_y ? SPRITE_OFF_Y : 0) |
                   (off_x ? SPRITE_OFF_X : 0) | u32(h) << 24 | u32(w) << 28;
            c[1] = sat_word(base, entry, 2) | u32(u16(bx)) << 16;
            c += 2;
            entry = size & 0x7f;
            if (!entry) break;
        }
        *c = 0;
        sprite_band_mask = bands;
        return;
    }

    // Partial refresh after the table moved: the cached y and size stay,
    // the tile word and x are taken from the table at its new place. The
    // cache keeps its length even when the new link chain is shorter.
    for (int n = 0; n < 80 && c[0]; n++, c += 2) {
        const int top = cached_top(c[0]), h = cached_height(c[0]);
        const int bx = int(sat_word(base, entry, 3) & 0x1ff) - 120;
        const bool off_x = sprite_off_x(bx, cached_width(c[0]));
        c[0] = (c[0] & ~SPRITE_OFF_X) | (off_x ? SPRITE_OFF_X : 0);
        c[1] = sat_word(base, entry, 2) | u32(u16(bx)) << 16;
        if (!off_x && top >= -31 && top <= 239) sprite_band_mask |= sprite_bands(top, h);
        entry = sat_word(base, entry, 1) & 0x7f;
        if (!entry) break;
    }
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// A sprite's row on the current line: the VRAM word index of its first
// column's tile row, the words between columns, its left edge, columns and
// the writer's choice.
struct sprite_row {
    int row, step, bx, w;
    bool hflip;
};

// The row `r` lines below the sprite's top, for cells of `cell` lines (8,
// or 16 in interlace mode 2) and tiles of 2 * cell words; tiles are
// column-major from `first`, the flips mirror the whole sprite.
inline sprite_row sprite_row_at(u32 tile_word, int first, int r, int cell, int w, int h, int bx)
{
    if (tile_word & 0x1000) r = cell * h - 1 - r;
    int tile = first + r / cell;
    int step = h;
    const bool hflip = tile_word & 0x800;
    if (hflip) {
        tile += (w - 1) * h;
        step = -h;
    }
    return {tile * 2 * cell + (r % cell) * 2, step * 2 * cell, bx, w, hflip};
}

inline sprite_row cached_row(u32 w0, u32 w1, int line)
{
    const u32 tile_word = w1 & 0xffff;
    return sprite_row_at(tile_word, int(tile_word & 0x7ff), line - cached_top(w0), 8, cached_width(w0),
                         cached_height(w0), cached_x(w1));
}

// Columns at position 0 or left of it are skipped, the first one at 328 or
// beyond ends the sprite.
template <typename Writer>
inline void sprite_columns(const sprite_row &sr, Writer write)
{
    int row = sr.row;
    for (int j = 0, x = sr.bx; j < sr.w; j++, x += 8, row += sr.step) {
        if (x <= 0) continue;
        if (x >= 328) break;
        write(x, row & 0x7fff);
    }
}

// The plain writers, or the operator writers for palette 3 in
// shadow/highlight mode.
[[gnu::always_inline]] inline void draw_row_plain(const sprite_row &sr, bool op, u32 bits)
{
    if (op) {
        auto write = sr.hflip ? tile_row_write_op_hflip : tile_row_write_op;
        sprite_columns(sr, [&](int x, int row) { write(x, row, bits); });
        return;
    }
    u8 *const buf = KesuDrawLineBuf;
    const u64 bits8 = tile_row_bits(bits);
    sprite_columns(sr, [&](int x, int row) { tile_row_put(buf + x, tile_row_load(row), bits8, sr.hflip); });
}

void draw_row_z(const sprite_row &sr, bool op, u32 bits, int z)
{
    auto write = op ? (sr.hflip ? sprite_row_write_z_op_hflip : sprite_row_write_z_op)
                    : (sr.hflip ? sprite_row_write_z_hflip : sprite_row_write_z);
    sprite_columns(sr, [&](int x, int row) { write(x, row, bits, z); });
}

// Interlace mode 2: the table is walked directly, 16-line cells of 64-byte
// tiles, no cache, limits, masking or operators.
void draw_sprites_interlace(int width, int priority)
{
    const u32 base = sat_base();
    const int line2 = 2 * draw_cur_line;
    u32 found[21];
    int count = 0;
    u32 entry = 0;
    for (int n = 0; n < 80 && count < 21; n++) {
        const u32 size = sat_word(base, entry, 1);
        if (((sat_word(base, entry, 2) >> 15) & 1) == u32(priority)) {
            const int top = int(sat_word(base, entry, 0) & 0x3ff) - 256;
            const int h = int((size >> 8) & 3) + 1;
            const int bx = int(sat_word(base, entry, 3) & 0x1ff) - 120;
            if (top <= line2 && line2 < top + 16 * h && bx >= -23 && bx < width) found[count++] = entry;
        }
        entry = size & 0x7f;
        if (!entry) break;
    }
    while (count > 0) {
        const u32 e = found[--count];
        const u32 size = sat_word(base, e, 1), tile_word = sat_word(base, e, 2);
        const int h = int((size >> 8) & 3) + 1, w = int((size >> 10) & 3) + 1;
        const int top = int(sat_word(base, e, 0) & 0x3ff) - 256;
        const int bx = int(sat_word(base, e, 3) & 0x1ff) - 120;
        draw_row_plain(sprite_row_at(tile_word, int(tile_word & 0x3ff), line2 - top, 16, w, h, bx), false,
                       (tile_word >> 9) & 0x30);
    }
}

// The high pass of the non-accurate mode: the rows the low pass queued.
void draw_sprite_hi_list(const u32 *list, int sh)
{
    for (u32 e; (e = *list) != 0; list++) {
        const int h = int(e & 3) + 1;
        const u32 palette = (e >> 4) & 3;
        const bool hflip = e & 0x10000;
        const sprite_row sr = {int(e >> 17) * 2, (hflip ? -h : h) * 16,
                               int(s32(e << 16) >> 22), // bits 6-15, signed
                               int((e >> 2) & 3) + 1, hflip};
        draw_row_plain(sr, sh && palette == 3, palette << 4);
    }
}

} // namespace

void draw_sprites(u32 *hi_list, int width, int priority, int sh)
{
    if (render_status & DRAW_ST_INTERLACE2) {
        draw_sprites_interlace(width, priority);
        return;
    }
    if (render_status & DRAW_ST_VRAM_DIRTY) sprite_cache_build(1);
    else if (render_status & DRAW_ST_SAT_MOVED) sprite_cache_build(0);
    render_status &= ~(DRAW_ST_VRAM_DIRTY | DRAW_ST_SAT_MOVED);

    const int line = draw_cur_line;
    const u32 band = u32(line) >> 3;
    if (band >= 32 || !(sprite_band_mask >> band & 1)) return;

    const bool accurate = render_status & DRAW_ST_ACC_SPRITES;
    if (!accurate && priority) {
        draw_sprite_hi_list(hi_list, sh);
        return;
    }
    if (accurate && !priority) std::memset(sprite_zbuf, 0, sizeof sprite_zbuf);

    // Scan the cache in list order: at most 20 sprites and 40 cells a line;
    // SAT x 0 masks the sprites after it, as SAT x 1 sprites before it
    // decide.
    const u32 *collected[20];
    int count = 0;
    int sprites = 0, cells = 0;
    bool seen_x1 = false, line_x1 = false;
    int mask_at = -1;
    for (const u32 *e = sprite_cache;; e += 2) {
        const u32 w0 = e[0];
        if (!w0) break;
        const bool is_x1 = (e[1] >> 16) == u16(MASK_X1);
        // Off the line (an entry off-screen in y is off every line 0-239).
        if (u32(line - cached_top(w0)) >= ((w0 >> 21) & 0x38)) {
            if (is_x1 && !(w0 & SPRITE_OFF_Y)) seen_x1 = true;
            continue;
        }
        if (w0 & SPRITE_OFF_Y) continue;
        if (is_x1) seen_x1 = true;
        cells += cached_width(w0);
        if (cells > 40) break;
        sprites++;
        const int bx = cached_x(e[1]);
        if (w0 & SPRITE_OFF_X) {
            // Not drawn, but counted.
        } else if (bx == MASK_X0) {
            if (!seen_x1 || line_x1) break;
            if (mask_at < 0) {
                mask_at = count;
                seen_x1 = line_x1 = false;
            }
        } else if (is_x1) {
            if (mask_at >= 0) {
                count = mask_at;
                break;
            }
            line_x1 = true;
        } else if (accurate) {
            const u32 tile_word = e[1] & 0xffff;
            if ((tile_word >> 15) == u32(priority)) {
                const u32 palette = (tile_word >> 13) & 3;
                const u32 bits = palette << 4 | ((sh && !priority) ? PIXEL_SHADOW : 0);
                draw_row_z(cached_row(w0, e[1], line), sh && palette == 3, bits, 31 - sprites);
            }
        } else {
            collected[count++] = e;
        }
        if (sprites >= 20) break;
    }
    if (accurate) return;

    // Drawn from the last to the first, so the first ends up on top; the
    // high-priority ones become ready-made rows for the high pass.
    u32 *out = hi_list;
    const u32 sh_bits = sh ? PIXEL_SHADOW : 0;
    while (count > 0) {
        const u32 *e = collected[--count];
        const u32 tile_word = e[1] & 0xffff;
        const u32 palette = (tile_word >> 13) & 3;
        const sprite_row sr = cached_row(e[0], e[1], line);
        if (tile_word & 0x8000) {
            // Never 0: a one-cell sprite at position 0 is off-screen in x.
            *out++ = ((e[0] >> 16) & 0xf) | palette << 4 | (u32(sr.bx) & 0x3ff) << 6 |
                     u32(sr.hflip) << 16 | u32(sr.row & 0x7fff) >> 1 << 17;
        } else {
            draw_row_plain(sr, sh && palette == 3, palette << 4 | sh_bits);
        }
    }
    *out = 0;
}
