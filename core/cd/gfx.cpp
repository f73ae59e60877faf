// The Sega CD's stamp scale/rotate graphics chip. The sub CPU sets up a map
// of 16x16 or 32x32-dot stamps and a table of trace vectors (a start point
// and a step per dot for each line) in Word RAM; the chip walks each line's
// vector through the map and writes the dots it finds into an image buffer
// of 8x8-dot cells, a few lines per scanline, and raises sub-CPU interrupt
// level 1 when the last line is done.
//
// Word RAM is the 2M area, 68000 words in host order: the byte at 68000
// offset a lies at host offset a ^ 1. Every offset is formed so that it stays
// inside the Word RAM area (the 2M area and the 1M banks' tail after it),
// also for a record restored from a savestate: the per-line offsets are
// masked to ranges the register writes can produce, or a little beyond.

#include "core/cd/gfx.h"

#include "core/kesu.h"
#include "core/memory.h"

namespace {

// Lines drawn per scanline (16.16), by the buffer's width in units of 8 dots.
constexpr u32 gfx_step_table[64] = {
    0x54000, 0x48000, 0x40000, 0x36000, 0x2e000, 0x28000, 0x24000, 0x22000,
    0x21000, 0x20000, 0x1e000, 0x1b800, 0x19800, 0x17a00, 0x15c00, 0x13e00,
    0x12000, 0x11800, 0x11000, 0x10800, 0x10000, 0xf800, 0xf000, 0xe800,
    0xe000, 0xd800, 0xd000, 0xc800, 0xc000, 0xb800, 0xb000, 0xa800,
    0xa000, 0x9f00, 0x9e00, 0x9d00, 0x9c00, 0x9b00, 0x9a00, 0x9900,
    0x9800, 0x9700, 0x9600, 0x9500, 0x9400, 0x9300, 0x9200, 0x9100,
    0x9000, 0x8f00, 0x8e00, 0x8d00, 0x8c00, 0x8b00, 0x8a00, 0x8900,
    0x8800, 0x8700, 0x8600, 0x8500, 0x8400, 0x8300, 0x8200, 0x8100,
};

constexpr u32 MODE_REPEAT = 0x1;
constexpr u32 MODE_STAMP32 = 0x2;
constexpr u32 MODE_BIG_MAP = 0x4;
constexpr u32 MODE_PRIORITY = 0x18;
constexpr u32 PRIORITY_UNDERWRITE = 0x08;

// Bounds on the per-line offsets. The trace vectors and the row counter stay
// within what 255 more lines can add without leaving the Word RAM area; the
// stamp map base within the 2M area, so that a map of 256x256 entries ends
// inside the area too. Values the register writes produce pass unchanged
// (trace vectors below 0x40800, rows below 263).
constexpr u32 TRACE_END = 0x50000;
constexpr u32 LINE_MASK = 0x1ff;
constexpr u32 MAP_MASK = 0x3fffe;
static_assert(TRACE_END + 256 * 8 <= MCD_WORD_RAM_AREA_SIZE);
static_assert(MAP_MASK + 2 * 0xffff + 2 <= MCD_WORD_RAM_AREA_SIZE);
static_assert(0x7ff * 128 + 512 <= MCD_WORD_RAM_AREA_SIZE);
static_assert((0xfff8 + LINE_MASK + 255) * 4 + 64 * 1024 <= MCD_WORD_RAM_AREA_SIZE);

// How each flip and rotation (flip << 2 | rotation) reads a stamp: the
// stamp dot (sx, sy) for the point (x', y') is (x', y') or, swapped, (y', x'),
// each then turned end for end (S - v, which is v ^ S for S = 15 or 31)
// where the table says.
struct stamp_reading {
    bool swap;
    bool flip_x, flip_y;
};
constexpr stamp_reading stamp_readings[8] = {
    {false, false, false}, // rotation 0: (x', y')
    {true, true, false},   // 1: (S - y', x')
    {false, true, true},   // 2: (S - x', S - y')
    {true, false, true},   // 3: (y', S - x')
    {false, true, false},  // flip, 0: (S - x', y')
    {true, true, true},    // flip, 1: (S - y', S - x')
    {false, false, true},  // flip, 2: (x', S - y')
    {true, false, false},  // flip, 3: (y', x')
};

// One line of the image buffer, for one stamp size and map size.
template <bool Stamp32, bool BigMap>
void draw_line(mcd_state *st)
{
    mcd_rot_comp &rc = st->rot_comp;
    u8 *wram = st->word_ram2M;

    u32 t = rc.trace_addr & 0x7fffe;
    if (t >= TRACE_END) t &= 0x3fffe;
    u32 X = mem_load16(wram + t) << 8;
    u32 Y = mem_load16(wram + t + 2) << 8;
    const u32 dX = u32(s32(s16(mem_load16(wram + t + 4))));
    const u32 dY = u32(s32(s16(mem_load16(wram + t + 6))));
    rc.trace_addr = t + 8;

    u32 r = ((rc.reg5e & 0xfff8) + (rc.line & LINE_MASK)) * 4;
    u32 c = rc.reg60 & 7;
    const u32 cell_step = ((rc.reg5c & 0x1f) + 1) * 32;
    const u32 map = rc.stamp_map_addr & MAP_MASK;
    const bool repeat = rc.mode & MODE_REPEAT;
    const u32 outside = BigMap ? 0x800000 : 0xf80000;
    const u32 priority = rc.mode & MODE_PRIORITY;
    constexpr u32 S = Stamp32 ? 31 : 15;
    // A stamp's cells lie column by column: 2 or 4 cells of 32 bytes each.
    constexpr u32 column_shift = Stamp32 ? 7 : 6;

    constexpr u32 map_bytes = 2 * (Stamp32 ? (BigMap ? 128 * 128 : 8 * 8) : (BigMap ? 256 * 256 : 16 * 16));
    // The map entry of the last point's cell: its stamp's data (0: none) and
    // how its flip and rotation read it.
    u32 last_i = ~0u, stamp = 0, swap = 0, mx = 0, my = 0;
    for (u32 n = rc.reg62 & 0x1ff; n; n--) {
        u32 v = 0;
        if (repeat || !((X | Y) & outside)) {
            const u32 x = X >> 11, y = Y >> 11;
            u32 i;
            if (Stamp32) i = BigMap ? ((y >> 5) & 127) * 128 + ((x >> 5) & 127) : ((y >> 5) & 7) * 8 + ((x >> 5) & 7);
            else i = BigMap ? ((y >> 4) & 255) * 256 + ((x >> 4) & 255) : ((y >> 4) & 15) * 16 + ((x >> 4) & 15);
            if (i != last_i) {
                last_i = i;
                const u32 entry = mem_load16(wram + map + 2 * i);
                stamp = (entry & 0x7ff) * 128;
                const stamp_reading &k = stamp_readings[(entry >> 15) << 2 | ((entry >> 13) & 3)];
                swap = k.swap ? ~0u : 0;
                mx = k.flip_x ? S : 0;
                my = k.flip_y ? S : 0;
            }
            if (stamp) {
                const u32 px = x & S, py = y & S;
                const u32 sx = ((px & ~swap) | (py & swap)) ^ mx;
                const u32 sy = ((py & ~swap) | (px & swap)) ^ my;
                const u32 b = wram[(stamp + ((sx >> 3) << column_shift) + sy * 4 + ((sx & 7) >> 1)) ^ 1];
                v = (b >> ((~sx & 1) << 2)) & 15; // the left dot in the high nibble
            }
        }
        const u32 a = (r + (c >> 1)) ^ 1;
        const u32 old = wram[a];
        const u32 shift = (~c & 1) << 2;
        const u32 dst = (old >> shift) & 15;
        bool write = true;
        if (priority == PRIORITY_UNDERWRITE) write = v && !dst;
        else if (priority) write = v != 0;
        if (write) {
            wram[a] = u8((old & ~(15u << shift)) | (v << shift));
            if (a - map < map_bytes) last_i = ~0u; // a buffer laid over the map changes it
        }
        if (++c == 8) {
            c = 0;
            r += cell_step;
        }
        X += dX;
        Y += dY;
    }
}

void draw_one_line(mcd_state *st)
{
    switch (st->rot_comp.mode & (MODE_STAMP32 | MODE_BIG_MAP)) {
    case 0: draw_line<false, false>(st); break;
    case MODE_STAMP32: draw_line<true, false>(st); break;
    case MODE_BIG_MAP: draw_line<false, true>(st); break;
    default: draw_line<true, true>(st); break;
    }
}

// The register copies by register (0x58 + 2n) and the bits each one keeps.
constexpr u32 mcd_rot_comp::*reg_copies[8] = {&mcd_rot_comp::reg58, &mcd_rot_comp::reg5a, &mcd_rot_comp::reg5c,
                                               &mcd_rot_comp::reg5e, &mcd_rot_comp::reg60, &mcd_rot_comp::reg62,
                                               &mcd_rot_comp::reg64, &mcd_rot_comp::reg66};
u32 *reg_copy(mcd_rot_comp &rc, int n) { return &(rc.*reg_copies[n]); }
constexpr u32 reg_mask[8] = {7, 0xffe0, 0x1f, 0xfff8, 0x3f, 0x1ff, 0xff, 0xfffe};

} // namespace

int gfx_read_reg(int reg)
{
    // 0x58 (with its busy bit) to 0x64; 0x66 and the rest read 0.
    mcd_state *st = mcd();
    if (!st || reg < 0x58 || reg > 0x64 || (reg & 1)) return 0;
    return int(*reg_copy(st->rot_comp, (reg - 0x58) >> 1));
}

void gfx_write_reg(int reg, int value)
{
    mcd_state *st = mcd();
    if (!st || reg < 0x58 || reg > 0x66 || (reg & 1)) return;
    mcd_rot_comp &rc = st->rot_comp;
    const int n = (reg - 0x58) >> 1;
    *reg_copy(rc, n) = u32(value) & reg_mask[n]; // 0x58 also clears the busy bit
    if (reg != 0x66) return;

    // The trace vector base starts an operation, in the 2M layout only.
    if (mcd_word_ram_1m(*st)) return;
    rc.step = rc.acc = gfx_step_table[(rc.reg62 >> 3) & 63];
    rc.mode = (rc.reg58 & 7) | (st->s68k_regs[3] & 0x18);
    rc.trace_addr = rc.reg66 * 4;
    rc.line = (rc.reg60 >> 3) & 7;
    rc.reg58 |= 0x8000;
    switch (rc.reg58 & (MODE_STAMP32 | MODE_BIG_MAP)) {
    case 0: rc.stamp_map_addr = (rc.reg5a & 0xff80) * 4; break;
    case MODE_STAMP32: rc.stamp_map_addr = (rc.reg5a & 0xffe0) * 4; break;
    case MODE_BIG_MAP: rc.stamp_map_addr = 0x20000; break;
    default: rc.stamp_map_addr = (rc.reg5a & 0xe000) * 4; break;
    }
    gfx_run();
}

void gfx_run(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    mcd_rot_comp &rc = st->rot_comp;
    u32 n = rc.reg64;
    if (n == 0) {
        gfx_finish();
        return;
    }
    if (rc.acc < 0x10000) {
        rc.acc += rc.step;
        return;
    }
    u32 due = rc.acc >> 16;
    rc.acc = (rc.acc & 0xffff) + rc.step;

    if (!(KesuOptions & KOPT_MCD_SCALEROT)) {
        if (due >= n) gfx_finish();
        else rc.reg64 = n - due;
        return;
    }
    for (; due && n; due--, n--) {
        draw_one_line(st);
        rc.line++;
    }
    if (n == 0) gfx_finish();
    else rc.reg64 = n;
}

void gfx_finish(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    st->rot_comp.reg58 &= 0x7fff;
    st->rot_comp.reg64 = 0;
    if (st->s68k_regs[0x33] & 2) s68k_irq_raise(1);
}

void gfx_check_restored(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    mcd_rot_comp &rc = st->rot_comp;
    for (int n = 0; n < 8; n++) *reg_copy(rc, n) &= reg_mask[n] | (n == 0 ? 0x8000 : 0);
    rc.mode &= MODE_REPEAT | MODE_STAMP32 | MODE_BIG_MAP | MODE_PRIORITY;
}

void gfx_reset(void)
{
    mcd_state *st = mcd();
    if (st) st->rot_comp = {};
}
