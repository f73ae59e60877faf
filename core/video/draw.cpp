// The line renderer: frame start, the per-line driver and the passes over
// the scroll planes, the window and the queued high-priority tiles.
//
// Each line is drawn in two passes: the low pass draws plane B, plane A or
// the window and the low-priority sprites, queueing the planes' high-priority
// tiles; the high pass draws the queued tiles, the window's high-priority
// cells and the high-priority sprites on top.

#include "core/video/draw.h"

u32 render_status;
int draw_cur_line;
int draw_skip_lines;
u32 draw_hi_list_a[42];
u32 draw_hi_list_b[42];

namespace {

inline u32 reg(int n) { return Kesu.video.reg[n]; }

// A key no tile word (nor tile word with row) can equal.
constexpr u32 NO_TILE = ~0u;

// The geometry of a scroll plane as registers 2, 4 and 16 give it.
struct plane_geometry {
    u32 base;    // name table, VRAM word index
    int wshift;  // log2 of the width in cells
    u32 wmask;   // width in cells - 1
    u32 hmask;   // height in pixels - 1 (0x2ff kept as it is)
};

plane_geometry plane_layout(int plane_b)
{
    static constexpr int width_shift[4] = {5, 6, 5, 7};
    const u32 size = reg(16);
    const u32 wcode = size & 3;
    u32 hmask = ((size >> 4) & 3) * 256 + 255;
    if (wcode == 1) hmask &= 511;
    else if (wcode >= 2) hmask = 255;
    plane_geometry g;
    g.base = plane_b ? (reg(4) & 7) << 12 : (reg(2) & 0x38) << 9;
    g.wshift = width_shift[wcode];
    g.wmask = (1u << g.wshift) - 1;
    g.hmask = hmask;
    return g;
}

// The horizontal scroll value of a plane on the current line.
u32 plane_hscroll(int plane_b)
{
    const u32 mode = reg(11);
    u32 index = reg(13) << 9;
    if (mode & 2) index += 2 * u32(draw_cur_line);
    if (!(mode & 1)) index &= ~15u;
    return Kesu.vram[(index + u32(plane_b)) & 0x7fff];
}

// Columns of a pass: the pixel offset of the first (partial) column, the
// number of columns with it, and the plane column of the first one.
struct plane_columns {
    int off;
    int count;
    int col;
};

plane_columns columns_for(u32 hs, int start, int end)
{
    plane_columns c;
    c.off = int((hs - 1) & 7) + 1;
    c.count = end - start + (c.off != 8);
    c.col = start + ((-int(hs)) >> 3);
    return c;
}

// Twice the row within the tile (the row's word offset), flipped for a
// vertically flipped tile: 2 (7 - r) = 2 r ^ 14.
inline u32 row_words(u32 t, u32 r2) { return r2 ^ ((t >> 12 & 1) * 14); }

// The pixel words (tile_row_bits) of a pass's bits for the four palettes:
// palette * 16, and the shadow bit of a shadowed pass.
struct palette_bits {
    u64 of[4];
    explicit palette_bits(u32 sh_bits)
    {
        for (u32 p = 0; p < 4; p++) of[p] = tile_row_bits(p << 4 | sh_bits);
    }
    u64 operator()(u32 t) const { return of[(t >> 13) & 3]; }
};

} // namespace

// Column scroll: every 2-cell column has its own vertical scroll.
static void draw_plane_columns(int flags, u32 *hi_list, int start, int end,
                               const plane_geometry &g, u32 hs)
{
    const int plane = flags & 1;
    const palette_bits bits((flags & 2) ? PIXEL_SHADOW : 0);
    const plane_columns pc = columns_for(hs, start, end);
    u8 *const buf = KesuDrawLineBuf;
    u32 *list = hi_list;
    u32 blank = NO_TILE; // tile word | row << 16
    int x = pc.off + 8 * start;
    u32 col = u32(pc.col);
    for (int i = (pc.off != 8) ? start - 1 : start; i < end; i++, x += 8, col++) {
        // The partial column left of screen column 0 has no entry of its
        // own: it takes the first column's.
        const int vs_index = (i < 0 ? 0 : (i & ~1)) + plane;
        const u32 y = (Kesu.vsram[vs_index] + u32(draw_cur_line)) & g.hmask;
        const u32 t = Kesu.vram[(g.base + ((y >> 3) << g.wshift) + (col & g.wmask)) & 0x7fff];
        const u32 key = t | (y & 7) << 16;
        if (key == blank) continue;
        const u32 rw = row_words(t, 2 * (y & 7));
        if (t & 0x8000) {
            *list++ = t | u32(x) << 16 | rw << 25;
            continue;
        }
        if (tile_row_put(buf + x, tile_row_load(int((t & 0x7ff) * 16 + rw)), bits(t), t & 0x800)) blank = key;
    }
    // A plane all of whose columns were high priority.
    if (list - hi_list >= pc.count) render_status |= DRAW_ST_SH_FULLHI;
    *list = 0;
}

// Interlace mode 2: 16-line tiles of 64 bytes, two half-lines per line.
static void draw_plane_interlace(int flags, u32 *hi_list, int end, const plane_geometry &g, u32 hs)
{
    const int plane = flags & 1;
    const u32 y = (Kesu.vsram[plane] + 2 * u32(draw_cur_line)) & (2 * g.hmask + 1);
    const u32 r = y & 15;
    const u16 *row = &Kesu.vram[g.base + ((y >> 4) << g.wshift)];
    // The pass always starts at screen column 0.
    const plane_columns pc = columns_for(hs, 0, end);
    const palette_bits bits(0);
    u8 *const buf = KesuDrawLineBuf;
    u32 blank = NO_TILE;
    int x = pc.off;
    u32 col = u32(pc.col);
    for (int k = 0; k < pc.count; k++, x += 8, col++) {
        const u32 t = row[col & g.wmask];
        if (t == blank) continue;
        const u32 rr = (t & 0x1000) ? 15 - r : r;
        if (t & 0x8000) {
            // Queued with the tile index doubled, in 32-byte tile units.
            *hi_list++ = (t & 0xfc00) | ((t & 0x3ff) << 1) | u32(x) << 16 | rr << 26;
            continue;
        }
        const u32 v = tile_row_load(int(((t & 0x7ff) * 32 + 2 * rr) & 0x7fff));
        if (tile_row_put(buf + x, v, bits(t), t & 0x800)) blank = t;
    }
    *hi_list = 0;
}

void draw_plane(int flags, u32 *hi_list, int start, int end)
{
    const int plane = flags & 1;
    const plane_geometry g = plane_layout(plane);
    const u32 hs = plane_hscroll(plane);
    if ((reg(12) & 6) == 6) {
        draw_plane_interlace(flags, hi_list, end, g, hs);
        return;
    }
    if (reg(11) & 4) {
        draw_plane_columns(flags, hi_list, start, end, g, hs);
        return;
    }

    const u32 y = (Kesu.vsram[plane] + u32(draw_cur_line)) & g.hmask;
    const u32 r2 = 2 * (y & 7), r2_flipped = r2 ^ 14;
    const u16 *const row = &Kesu.vram[g.base + ((y >> 3) << g.wshift)];
    const u32 wmask = g.wmask;
    const plane_columns pc = columns_for(hs, start, end);
    if (pc.count <= 0) {
        *hi_list = 0;
        render_status |= DRAW_ST_SH_FULLHI;
        return;
    }
    const palette_bits bits((flags & 2) ? PIXEL_SHADOW : 0);
    u8 *dst = KesuDrawLineBuf + pc.off + 8 * start;
    u8 *const dst_end = dst + 8 * pc.count;
    u32 xfield = u32(pc.off + 8 * start) << 16; // x as a queued entry holds it
    u32 *list = hi_list;
    u32 blank = NO_TILE;
    for (u32 col = u32(pc.col); dst != dst_end; dst += 8, xfield += 8 << 16, col++) {
        const u32 t = row[col & wmask];
        if (t == blank) continue;
        const u32 rw = (t & 0x1000) ? r2_flipped : r2;
        if (t & 0x8000) {
            *list++ = t | xfield | rw << 25;
            continue;
        }
        if (tile_row_put(dst, tile_row_load(int((t & 0x7ff) * 16 + rw)), bits(t), t & 0x800)) blank = t;
    }
    // A plane all of whose columns were high priority.
    if (list - hi_list >= pc.count) render_status |= DRAW_ST_SH_FULLHI;
    *list = 0;
}

void draw_window(int start, int end, int priority, int sh)
{
    const int line = draw_cur_line;
    const bool h40 = reg(12) & 1;
    const u32 base = (reg(3) & (h40 ? 0x3c : 0x3e)) << 9;
    const u16 *row = &Kesu.vram[base + ((u32(line >> 3) & 31) << (h40 ? 6 : 5))];
    const u32 r2 = 2 * u32(line & 7), r2_flipped = r2 ^ 14;
    const int c0 = 2 * start, c1 = 2 * end;
    if (c0 >= c1) return;
    const u32 want = priority ? 0x8000 : 0;
    if (!(render_status & DRAW_ST_WND_MIXED) && (row[c0] & 0x8000) != want) return;

    // In shadow/highlight mode high-priority cells make the pixels under
    // them normal, transparent or not; low-priority cells are shadowed.
    const bool unshadow = sh && priority;
    const palette_bits bits((sh && !priority) ? PIXEL_SHADOW : 0);
    u8 *const buf = KesuDrawLineBuf;
    u32 blank = NO_TILE;
    for (int c = c0; c < c1; c++) {
        const u32 t = row[c];
        u8 *const dst = buf + 8 * c + 8;
        if (t == blank) {
            if (unshadow) draw_unshadow8(dst);
            continue;
        }
        if ((t & 0x8000) != want) {
            render_status |= DRAW_ST_WND_MIXED;
            continue;
        }
        if (unshadow) draw_unshadow8(dst);
        const u32 v = tile_row_load(int((t & 0x7ff) * 16 + ((t & 0x1000) ? r2_flipped : r2)));
        if (tile_row_put(dst, v, bits(t), t & 0x800)) blank = t;
    }
}

// Un-shadows the whole line (positions 8-327).
static void unshadow_line(u8 *buf)
{
    for (int x = 8; x < 328; x += 8) draw_unshadow8(buf + x);
}

// The queued tiles of draw_high_tiles; with Unshadow each tile's eight
// pixels are made normal first, without an entry that repeats the tile word
// and row of one found blank is skipped.
template <bool Unshadow>
static void draw_queued_tiles(const u32 *list, int limit)
{
    u8 *const buf = KesuDrawLineBuf;
    const palette_bits bits(0);
    u32 blank = NO_TILE; // tile word and row of the last blank entry
    for (u32 e; (e = *list) != 0; list++) {
        const int x = int((e >> 16) & 0x1ff);
        if (Unshadow) draw_unshadow8(buf + x);
        else if ((e & 0xfe00ffff) == blank) continue;
        const u32 v = tile_row_load(int(((e & 0x7ff) << 4) + (e >> 25)));
        if (x > limit) {
            // The list is in increasing x: the rest lies past the limit.
            if (x <= limit + 7) tile_row_put_first(buf + x, v, bits(e), limit + 8 - x, e & 0x800);
            break;
        }
        if (tile_row_put(buf + x, v, bits(e), e & 0x800) && !Unshadow) blank = e & 0xfe00ffff;
    }
}

void draw_high_tiles(const u32 *list, int sh, int limit)
{
    // In shadow/highlight mode every queued tile makes its 8 pixels normal,
    // unless the whole line is made normal at once.
    if (sh) {
        if (!(render_status & (DRAW_ST_SH_FULLHI | DRAW_ST_SH_DONE))) {
            draw_queued_tiles<true>(list, limit);
            return;
        }
        if (!(render_status & DRAW_ST_SH_DONE)) {
            unshadow_line(KesuDrawLineBuf);
            render_status |= DRAW_ST_SH_DONE;
        }
    }
    draw_queued_tiles<false>(list, limit);
}

void draw_frame_start(void)
{
    const bool accurate = KesuOptions & KOPT_ACC_SPRITES;
    render_status = accurate ? DRAW_ST_ACC_SPRITES : 0;
    if (accurate) Kesu.video.status &= ~VDP_ST_COLLISION;
    else Kesu.video.status |= VDP_ST_COLLISION;
    if ((reg(12) & 6) == 6) render_status |= DRAW_ST_INTERLACE2;
    if (Kesu.m.palette_dirty) Kesu.m.palette_dirty = 2;
    sprite_cache_build(1);
    draw_skip_lines = 0;
}

int draw_line(int line)
{
    if (draw_skip_lines > 0) {
        draw_skip_lines--;
        return 0;
    }
    draw_cur_line = line;
    const int sh = (reg(12) & 8) ? 1 : 0;
    u8 *const buf = KesuDrawLineBuf;
    std::memset(buf + 8, (reg(7) & 0x3f) | (sh ? PIXEL_SHADOW : 0), 320);

    if (reg(1) & 0x40) {
        render_status &= ~(DRAW_ST_SH_FULLHI | DRAW_ST_SH_DONE);
        const int cells = (reg(12) & 1) ? 40 : 32;
        const int half = cells / 2;
        const int sprite_width = (reg(12) & 1) ? 328 : 264;
        const int plane_flags = sh ? 2 : 0;

        // Window layout: whole line, or a split at 2-cell column p.
        enum { WINDOW, SPLIT, PLANE_A } mode;
        const u32 vpos = (reg(18) & 0x1f) * 8;
        const bool whole = (reg(18) & 0x80) ? u32(line) >= vpos : u32(line) < vpos;
        const int p = int(reg(17) & 0x1f);
        const bool right = reg(17) & 0x80;
        if (whole) mode = WINDOW;
        else if (right) mode = p == 0 ? WINDOW : p < half ? SPLIT : PLANE_A;
        else mode = p == 0 ? PLANE_A : p < half ? SPLIT : WINDOW;

        draw_plane(plane_flags | 1, draw_hi_list_b, 0, cells);
        if (mode == WINDOW) {
            draw_window(0, half, 0, sh);
        } else if (mode == PLANE_A) {
            draw_plane(plane_flags, draw_hi_list_a, 0, cells);
        } else if (right) {
            draw_plane(plane_flags, draw_hi_list_a, 0, 2 * p);
            draw_window(p, half, 0, sh);
        } else {
            draw_plane(plane_flags, draw_hi_list_a, 2 * p, cells);
            draw_window(0, p, 0, sh);
        }

        draw_sprites(sprite_hi_list, sprite_width, 0, sh);

        if (draw_hi_list_b[0]) draw_high_tiles(draw_hi_list_b, sh, 328);
        if (mode == WINDOW) {
            draw_window(0, half, 1, sh);
        } else if (mode == PLANE_A) {
            if (draw_hi_list_a[0]) draw_high_tiles(draw_hi_list_a, sh, 328);
        } else {
            if (draw_hi_list_a[0]) draw_high_tiles(draw_hi_list_a, sh, right ? 16 * p : 328);
            if (right) draw_window(p, half, 1, sh);
            else draw_window(0, p, 1, sh);
        }

        draw_sprites(sprite_hi_list, sprite_width, 1, sh);
    }

    if (draw_line_out) draw_line_out(sh);
    // The hook must be set while the line renderer draws; without one no
    // lines are skipped.
    draw_skip_lines = KesuDrawScanEnd ? KesuDrawScanEnd(draw_cur_line, KesuDrawLineDest) : 0;
    return 0;
}
