// The line renderer's sprites: the sprite cache with its band mask, the
// per-line scan with its limits and x = 0 masking, the deferred
// high-priority sprite rows, the accurate mode with its priority buffer and
// collisions, the shadow/highlight operators, and interlace mode 2.

#include "core/video/draw.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
//
// They work on the eight pixels of a row as one 64-bit word (tile_row_bytes):
// pixels are 0-15, so adding 0x80 - k to every byte sets its bit 7 exactly
// where the pixel is at least k, without a carry into the next byte; every
// pixel is then stored, operated on or kept by masks, with no test per pixel.

// 0xff in every byte of a pixel word whose pixel is at least k (1-15).
inline u64 bytes_at_least(u64 px, u32 k)
{
    return (((px + tile_row_bits(0x80 - k)) & 0x8080808080808080ull) >> 7) * 0xff;
}

// The operator writer: in shadow/highlight mode colour 14 makes the pixel
// below highlighted, (below & 0x3f) | 0x80, and colour 15 shadowed,
// (below & 0x3f) | 0xc0; the other colours are stored as usual.
inline void row_draw_op(u8 *dst, u32 v, u64 bits8, bool hflip)
{
    const u64 px = tile_row_bytes(v, hflip);
    const u64 op = bytes_at_least(px, 14);
    u64 d;
    std::memcpy(&d, dst, 8);
    const u64 operated = (d & 0x3f3f3f3f3f3f3f3full) | 0x8080808080808080ull |
                         (bytes_at_least(px, 15) & 0x4040404040404040ull);
    d ^= (d ^ (px | bits8)) & tile_row_opaque(px) & ~op;
    d ^= (d ^ operated) & op;
    std::memcpy(dst, &d, 8);
}

template <bool HFlip>
int row_write_op(int x, int row, u32 bits)
{
    const u32 v = tile_row_load(row);
    row_draw_op(KesuDrawLineBuf + x, v, tile_row_bits(bits), HFlip);
    return v == 0;
}

// The accurate mode's writers: a pixel is stored only where no earlier
// sprite of the line owns the position (its priority value in sprite_zbuf,
// 0-30, is below z); any overlap is a collision. An operator pixel changes
// the line pixel but does not take the position.
template <bool Op>
int row_draw_z(int x, u32 v, u64 bits8, bool hflip, int z)
{
    const u64 px = tile_row_bytes(v, hflip);
    u8 *const dst = KesuDrawLineBuf + x;
    s8 *const zdst = sprite_zbuf + x;
    u64 d, zb;
    std::memcpy(&d, dst, 8);
    std::memcpy(&zb, zdst, 8);
    const u64 opaque = tile_row_opaque(px);
    if (opaque & bytes_at_least(zb, 1)) Kesu.video.status |= VDP_ST_COLLISION;
    // Bit 7 of (zb | 0x80) - z is clear exactly where zb is below z.
    const u64 z8 = tile_row_bits(u32(z));
    const u64 below = ((~((zb | 0x8080808080808080ull) - z8) & 0x8080808080808080ull) >> 7) * 0xff;
    const u64 won = opaque & below;
    const u64 op = Op ? won & bytes_at_least(px, 14) : 0;
    const u64 operated = (d & 0x3f3f3f3f3f3f3f3full) | 0x8080808080808080ull |
                         (bytes_at_least(px, 15) & 0x4040404040404040ull);
    d ^= (d ^ (px | bits8)) & won & ~op;
    d ^= (d ^ operated) & op;
    zb ^= (zb ^ z8) & won & ~op;
    std::memcpy(dst, &d, 8);
    std::memcpy(zdst, &zb, 8);
    return v == 0;
}

template <bool HFlip, bool Op>
int row_write_z(int x, int row, u32 bits, int z)
{
    return row_draw_z<Op>(x, tile_row_load(row), tile_row_bits(bits), HFlip, z);
}

} // namespace

int tile_row_write_op(int x, int row, u32 bits) { return row_write_op<false>(x, row, bits); }
int tile_row_write_op_hflip(int x, int row, u32 bits) { return row_write_op<true>(x, row, bits); }
int sprite_row_write_z(int x, int row, u32 bits, int z) { return row_write_z<false, false>(x, row, bits, z); }
int sprite_row_write_z_hflip(int x, int row, u32 bits, int z) { return row_write_z<true, false>(x, row, bits, z); }
int sprite_row_write_z_op(int x, int row, u32 bits, int z) { return row_write_z<false, true>(x, row, bits, z); }
int sprite_row_write_z_op_hflip(int x, int row, u32 bits, int z) { return row_write_z<true, true>(x, row, bits, z); }

// ---------------------------------------------------------------------------
// Sprite rows

namespace {

// A sprite's row on a line: the VRAM word index of its first column's tile
// row, the words between columns (negative with a horizontal flip), the
// flip, and the buffer position of the first column with the number of
// columns from it.
struct sprite_row {
    int row, step, x, cols;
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

// The row cut to the columns that are drawn: columns at position 0 or left
// of it are skipped, and the first one at 328 or beyond ends the sprite
// (no column is drawn when cols ends up 0 or less).
inline sprite_row visible_columns(sprite_row sr)
{
    const int skip = sr.x > 0 ? 0 : (-sr.x >> 3) + 1;
    const int end = std::min(sr.cols, (335 - sr.x) >> 3);
    return {sr.row + skip * sr.step, sr.step, sr.x + 8 * skip, end - skip, sr.hflip};
}

// ---------------------------------------------------------------------------
// The scan index: the per-line scan's view of the cache, derived from it
// after every build and refresh, so that a line costs little more than its
// own sprites.
//
// Each entry's top line and height in lines sit in two arrays, so that the
// entries on a line are found eight at a time; the height is 0 for an entry
// off-screen in y (on no line that is drawn) and for the slots past the
// cache's end. Entries the scan must look at closely (off-screen in x, SAT
// x 0 or 1) are marked; next_x1[i] is the first entry at or after i with
// SAT x 1 that is not off-screen in y (80: none), as the masking rules count
// those whether or not they are on the line. Each entry's row on a line is
// a straight function of the line: the first column's tile row at the top
// line steps by 2 words a line, or by -2 upside down.

// What drawing an entry's row needs, apart from the line.
struct sprite_draw {
    sprite_row drawn; // the drawn columns on the top line
    int top;
    int row_step;     // words per line: 2, or -2 when vertically flipped
    int row_at_top;   // the first column's tile row on the top line
    u32 hi_entry;     // the sprite_hi_list entry without its row
    u32 tile_word;
};

struct sprite_scan_index {
    alignas(16) s16 top[80];
    alignas(16) u16 lines[80];
    u64 special[2];
    u8 next_x1[81];
    sprite_draw draw[80];
};
sprite_scan_index scan_index;

// Buffer positions of SAT x 0 and 1: such sprites mask, they are not drawn.
constexpr int MASK_X0 = -120, MASK_X1 = -119;

void scan_index_build(void)
{
    sprite_scan_index &ix = scan_index;
    ix.special[0] = ix.special[1] = 0;
    u8 next = 80;
    ix.next_x1[80] = next;
    int n = 0;
    while (n < 80 && sprite_cache[2 * n]) n++;
    for (int i = 79; i >= 0; i--) {
        ix.top[i] = 0;
        ix.lines[i] = 0;
        ix.next_x1[i] = next;
        if (i >= n) continue;
        const u32 w0 = sprite_cache[2 * i], w1 = sprite_cache[2 * i + 1];
        const int top = cached_top(w0), w = cached_width(w0), h = cached_height(w0);
        const int bx = cached_x(w1);
        const u32 tile_word = w1 & 0xffff;
        ix.top[i] = s16(top);
        if (!(w0 & SPRITE_OFF_Y)) ix.lines[i] = u16(8 * h);
        if (bx == MASK_X1 && !(w0 & SPRITE_OFF_Y)) next = u8(i);
        ix.next_x1[i] = next;
        if ((w0 & SPRITE_OFF_X) || bx == MASK_X0 || bx == MASK_X1) ix.special[i >> 6] |= u64(1) << (i & 63);

        sprite_draw &d = ix.draw[i];
        const sprite_row first = sprite_row_at(tile_word, int(tile_word & 0x7ff), 0, 8, w, h, bx);
        d.drawn = visible_columns(first);
        d.top = top;
        d.row_step = (tile_word & 0x1000) ? -2 : 2;
        d.row_at_top = first.row;
        d.hi_entry = ((w0 >> 16) & 0xf) | ((tile_word >> 13) & 3) << 4 | (u32(bx) & 0x3ff) << 6 |
                     u32(first.hflip) << 16;
        d.tile_word = tile_word;
    }
}

// The entry's row on `line`, cut to the drawn columns.
inline sprite_row drawn_row(const sprite_draw &d, int line)
{
    sprite_row sr = d.drawn;
    sr.row += d.row_step * (line - d.top);
    return sr;
}

// The entry's sprite_hi_list entry on `line`.
inline u32 hi_list_entry(const sprite_draw &d, int line)
{
    const int row = d.row_at_top + d.row_step * (line - d.top);
    return d.hi_entry | u32(row & 0x7fff) >> 1 << 17;
}

// The cache entries on `line`: bit i of the 80-bit set for entry i.
struct entry_set {
    u64 word[2];
};

entry_set entries_on_line(int line)
{
    const sprite_scan_index &ix = scan_index;
    entry_set set = {{0, 0}};
#ifdef __SSE2__
    // line - top < lines, unsigned, for eight entries at a time: the
    // saturating difference lines - (line - top) is non-zero exactly then.
    const __m128i l = _mm_set1_epi16(s16(line)), zero = _mm_setzero_si128();
    auto off_line = [&](int g) {
        const __m128i d = _mm_sub_epi16(l, _mm_load_si128(reinterpret_cast<const __m128i *>(ix.top + g)));
        const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i *>(ix.lines + g));
        return _mm_cmpeq_epi16(_mm_subs_epu16(n, d), zero);
    };
    for (int g = 0; g < 80; g += 16) {
        const u64 on = ~u32(_mm_movemask_epi8(_mm_packs_epi16(off_line(g), off_line(g + 8)))) & 0xffff;
        set.word[g >> 6] |= on << (g & 63);
    }
#else
    for (int i = 0; i < 80; i++)
        set.word[i >> 6] |= u64(u16(line - ix.top[i]) < ix.lines[i]) << (i & 63);
#endif
    return set;
}

} // namespace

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
        scan_index_build();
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
    scan_index_build();
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// The plain writer, or the operator writer for palette 3 in shadow/highlight
// mode, over the drawn columns.
inline void draw_row_plain(const sprite_row &sr, bool op, u32 bits)
{
    u8 *const buf = KesuDrawLineBuf;
    const u64 bits8 = tile_row_bits(bits);
    int x = sr.x, row = sr.row;
    if (op) {
        for (int j = 0; j < sr.cols; j++, x += 8, row += sr.step)
            row_draw_op(buf + x, tile_row_load(row), bits8, sr.hflip);
        return;
    }
    // Two columns at a time.
    for (int left = sr.cols; left > 0; left -= 2, x += 16, row += 2 * sr.step) {
        if (left == 1) {
            tile_row_put(buf + x, tile_row_load(row), bits8, sr.hflip);
            break;
        }
        tile_row_put_pair(buf + x, tile_row_load(row), tile_row_load(row + sr.step), bits8, sr.hflip);
    }
}

void draw_row_z(const sprite_row &sr, bool op, u32 bits, int z)
{
    const u64 bits8 = tile_row_bits(bits);
    int x = sr.x, row = sr.row;
    for (int j = 0; j < sr.cols; j++, x += 8, row += sr.step) {
        if (op) row_draw_z<true>(x, tile_row_load(row), bits8, sr.hflip, z);
        else row_draw_z<false>(x, tile_row_load(row), bits8, sr.hflip, z);
    }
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
        const sprite_row sr = sprite_row_at(tile_word, int(tile_word & 0x3ff), line2 - top, 16, w, h, bx);
        draw_row_plain(visible_columns(sr), false, (tile_word >> 9) & 0x30);
    }
}

// The high pass of the non-accurate mode: the rows the low pass queued.
void draw_sprite_hi_list(const u32 *list, int sh)
{
    for (u32 e; (e = *list) != 0; list++) {
        const int words = int((e & 3) + 1) * 16; // per column: 16 per cell of height
        const bool hflip = e & 0x10000;
        const sprite_row sr = {int(e >> 17) * 2, hflip ? -words : words,
                               int(s32(e << 16) >> 22), // bits 6-15, signed
                               int((e >> 2) & 3) + 1, hflip};
        const u32 bits = e & 0x30; // palette * 16
        draw_row_plain(visible_columns(sr), sh && bits == 0x30, bits);
    }
}

// The scan of a line: at most 20 sprites and 40 cells, counted in list
// order; SAT x 0 masks the sprites after it, as SAT x 1 sprites before it
// decide. Only the entries on the line are visited, in list order; `draw`
// is called with the index of each sprite to draw and the count of sprites
// so far, itself included. Returns how many of the sprites handed to `draw`
// stay (an x = 1 sprite after a masking x = 0 one cuts back).
template <typename Draw>
int scan_line(int line, Draw draw)
{
    const sprite_scan_index &ix = scan_index;
    const entry_set on = entries_on_line(line);
    int drawn = 0, sprites = 0, cells = 0;
    // The masking state: whether an x = 1 sprite on this line was seen, the
    // number of sprites drawn before a masking x = 0 one (-1: none yet), and
    // where the search for "an x = 1 sprite seen" starts (after that x = 0
    // sprite, which clears the flag).
    bool line_x1 = false;
    int mask_at = -1;
    int x1_from = 0;
    for (int word = 0; word < 2; word++) {
        for (u64 m = on.word[word]; m; m &= m - 1) {
            const int bit = std::countr_zero(m), i = 64 * word + bit;
            const u32 w0 = sprite_cache[2 * i];
            cells += cached_width(w0);
            if (cells > 40) return drawn;
            sprites++;
            if (!(ix.special[word] >> bit & 1)) {
                drawn++;
                draw(i, sprites);
            } else if (w0 & SPRITE_OFF_X) {
                // Not drawn, but counted.
            } else if (cached_x(sprite_cache[2 * i + 1]) == MASK_X0) {
                const bool seen_x1 = ix.next_x1[x1_from] < i;
                if (!seen_x1 || line_x1) return drawn;
                if (mask_at < 0) {
                    mask_at = drawn;
                    line_x1 = false;
                    x1_from = i + 1;
                }
            } else { // SAT x 1
                if (mask_at >= 0) return mask_at;
                line_x1 = true;
            }
            if (sprites >= 20) return drawn;
        }
    }
    return drawn;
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

    const sprite_draw *const draws = scan_index.draw;
    if (render_status & DRAW_ST_ACC_SPRITES) {
        // Sprites of the pass's priority are drawn as the scan finds them;
        // the priority buffer keeps the earlier ones on top.
        if (!priority) std::memset(sprite_zbuf, 0, sizeof sprite_zbuf);
        const u32 sh_bits = (sh && !priority) ? PIXEL_SHADOW : 0;
        scan_line(line, [&](int i, int sprites) {
            const sprite_draw &d = draws[i];
            if ((d.tile_word >> 15) == u32(priority)) {
                const u32 palette = (d.tile_word >> 13) & 3;
                draw_row_z(drawn_row(d, line), sh && palette == 3, palette << 4 | sh_bits, 31 - sprites);
            }
        });
        return;
    }
    if (priority) {
        draw_sprite_hi_list(hi_list, sh);
        return;
    }

    // Drawn from the last to the first, so the first ends up on top; the
    // high-priority ones become ready-made rows for the high pass.
    u8 collected[20];
    int found = 0;
    const int count = scan_line(line, [&](int i, int) { collected[found++] = u8(i); });
    u32 *out = hi_list;
    const u32 sh_bits = sh ? PIXEL_SHADOW : 0;
    for (int k = count - 1; k >= 0; k--) {
        const sprite_draw &d = draws[collected[k]];
        const u32 palette = (d.tile_word >> 13) & 3;
        // Never 0: a one-cell sprite at position 0 is off-screen in x.
        if (d.tile_word & 0x8000) *out++ = hi_list_entry(d, line);
        else draw_row_plain(drawn_row(d, line), sh && palette == 3, palette << 4 | sh_bits);
    }
    *out = 0;
}
