// The line buffer hand-over and the output converters that turn a finished
// line of pixel bytes into colours.

#include "core/video/draw.h"

// ---------------------------------------------------------------------------
// Line buffer and output

alignas(8) u8 draw_linebuf[DRAW_LINE_BYTES];
static u16 draw_line_dest[640]; // one converted line, 1,280 bytes

u8 *KesuDrawLineBuf = draw_linebuf;
void *KesuDrawLineDest = draw_line_dest;
int (*KesuDrawScanEnd)(int line, void *dest);
void (*draw_line_out)(int sh) = draw_out_raw16;
u16 draw_out_palette[256];
int draw_pal_changes;

void KesuDrawSetOutput(int mode)
{
    switch (mode) {
    case 0: draw_line_out = draw_out_raw16; return;
    case 1: draw_line_out = draw_out_host16; break;
    case 2: draw_line_out = draw_out8; break;
    default: draw_line_out = nullptr; break;
    }
    KesuDrawLineBuf = draw_linebuf;
}

void convert_line_8to16(u16 *dst, const u8 *src, const u16 *palette, unsigned n)
{
    // Four pixels per step, as two 32-bit stores.
    for (unsigned i = 0; i < n; i += 4) {
        const u32 lo = u32(palette[src[i]]) | u32(palette[src[i + 1]]) << 16;
        const u32 hi = u32(palette[src[i + 2]]) | u32(palette[src[i + 3]]) << 16;
        std::memcpy(dst + i, &lo, 4);
        std::memcpy(dst + i + 2, &hi, 4);
    }
}

void draw_copy_or(u8 *dst, const u8 *src, int n, int value)
{
    for (int i = 0; i < n; i++) dst[i] = u8(src[i] | value);
}

// Pixels per line and where they start in the destination line: a 32-cell
// line is centred in 320 pixels unless the option says otherwise.
static int out_width(void) { return (Kesu.video.reg[12] & 1) ? 320 : 256; }
static int out_start(int n) { return (n == 256 && !(KesuOptions & KOPT_NO_H32_CENTER)) ? 32 : 0; }

// Highlight of a colour: each 3-bit component + half of full scale,
// saturating. field is the mask of one colour's components without their
// lowest bit, half their half scale, carry the bit above each component and
// top each component's saturated value.
static u16 highlight(u32 c, u32 field, u32 half, const u32 carry[3], const u32 top[3])
{
    u32 h = (c & field) + half;
    for (int k = 0; k < 3; k++)
        if (h & carry[k]) h |= top[k];
    return u16(h & field);
}

void draw_out_raw16(int sh)
{
    const int n = out_width();
    u16 *dst = static_cast<u16 *>(KesuDrawLineDest) + out_start(n);
    const u8 *src = KesuDrawLineBuf + 8;
    if (!sh) {
        // Outside shadow/highlight mode the renderers write colour indices only.
        for (int i = 0; i < n; i++) dst[i] = Kesu.cram[src[i] & 0x3f];
        return;
    }
    if (Kesu.m.palette_dirty) {
        static constexpr u32 carry[3] = {0x10, 0x100, 0x1000};
        static constexpr u32 top[3] = {0xe, 0xe0, 0xe00};
        for (int c = 0; c < 64; c++) {
            const u16 colour = Kesu.cram[c];
            draw_out_palette[c] = colour;
            draw_out_palette[c | 0x40] = draw_out_palette[c | 0xc0] = u16((colour >> 1) & 0x777);
            draw_out_palette[c | 0x80] = highlight(colour, 0xeee, 0x444, carry, top);
        }
        Kesu.m.palette_dirty = 0;
    }
    for (int i = 0; i < n; i++) dst[i] = draw_out_palette[src[i]];
}

void draw_out_host16(int sh)
{
    const int n = out_width();
    const bool dirty = Kesu.m.palette_dirty != 0;
    if (dirty) {
        for (int c = 0; c < 64; c++) {
            const u32 colour = Kesu.cram[c];
            draw_out_palette[c] =
                u16(((colour & 0xf) << 1) | ((colour & 0xf0) << 3) | ((colour & 0xf00) << 4));
        }
        Kesu.m.palette_dirty = 0;
    }
    if (sh && dirty) {
        static constexpr u32 carry[3] = {0x20, 0x800, 0x10000};
        static constexpr u32 top[3] = {0x1c, 0x700, 0xe000};
        for (int c = 0; c < 64; c++) {
            const u16 colour = draw_out_palette[c];
            draw_out_palette[c | 0x40] = draw_out_palette[c | 0xc0] = u16((colour >> 1) & 0x738e);
            draw_out_palette[c | 0x80] = highlight(colour, 0xe71c, 0x4208, carry, top);
        }
    }
    convert_line_8to16(static_cast<u16 *>(KesuDrawLineDest) + out_start(n), KesuDrawLineBuf + 8,
                       draw_out_palette, unsigned(n));
}

void draw_out8(int sh)
{
    const int n = out_width();
    u8 *dst = static_cast<u8 *>(KesuDrawLineDest) + out_start(n);
    const u8 *src = KesuDrawLineBuf + 8;
    if (!sh && Kesu.m.palette_dirty == 1 && draw_cur_line < 222) {
        // Lines drawn after a palette change are tagged in bits 6-7, and the
        // palette is snapshotted into the banks the tags select.
        if (!(render_status & DRAW_ST_PAL_LINE)) {
            render_status |= DRAW_ST_PAL_LINE;
            draw_pal_changes = 1;
        } else {
            draw_pal_changes++;
            if (draw_pal_changes == 3) std::memcpy(draw_out_palette, Kesu.cram, 64 * 2);
            else if (draw_pal_changes == 11) std::memcpy(draw_out_palette + 0x40, Kesu.cram, 64 * 2);
        }
    }
    if (!sh && (render_status & DRAW_ST_PAL_LINE))
        draw_copy_or(dst, src, n, draw_pal_changes < 11 ? 0x40 : 0x80);
    else
        std::memcpy(dst, src, size_t(n));
}
