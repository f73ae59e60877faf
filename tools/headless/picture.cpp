/*
 * Collects the rows the core draws as 8-bit palette indices and turns them into 5-6-5 colours,
 * then into RGB for a PNG. start() installs the buffers and hooks; after that each run_frame() has
 * the line renderer call scan_end() per line, or the fast renderer fill pixels8 before blit().
 * Both paths share clut, rebuilt when the core marks the palette dirty. mode16 tells rgb() whether
 * the finished frame lies in pixels16 or must still be converted from pixels8.
 */
#include "tools/headless/picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "core/kesu.h"
#include "core/video/vdp.h"
#include "tools/support/core_host.h"

namespace picture {

namespace {

alignas(8) u8 pixels8[(ROWS + 1) * PITCH]; // one row more for the fast renderer's overrun
u16 pixels16[ROWS * PITCH];
u16 clut[256];
bool mode16;   // this frame is in the 16-bit picture
int first_row_; // picture row of line 0

// Clamping keeps the pointer set after the last line inside the buffer: row 240 gives row 239
// again.
u8 *row_guard(int row) { return pixels8 + 8 + std::min(row, ROWS - 1) * PITCH; }

// Widens each 3-bit CRAM component by repeating its low bits, so full intensity stays full: 0x0eee
// gives 31, 63, 31, which is 0xffff.
u16 colour(u16 cram)
{
    const u32 r = (cram >> 1) & 7, g = (cram >> 5) & 7, b = (cram >> 9) & 7;
    return u16((r << 2 | (r & 3)) | (g << 3 | g) << 5 | (b << 2 | (b & 3)) << 11);
}

void update_palette(bool with_sh)
{
    for (int c = 0; c < 64; c++) clut[c] = colour(Kesu.cram[c]);
    if (with_sh && (Kesu.video.reg[12] & 8)) {
        for (int c = 0; c < 64; c++) {
            // The mask drops bits that the shift moved into the neighbouring field: 0xffff becomes
            // 0x7bcf.
            const u32 shadow = (clut[c] >> 1) & 0x7bcf;
            // Clearing the lowest bit of each field first leaves room to catch the carry of the
            // field below.
            u32 hi = (clut[c] & 0xf79e) + 0x4208;
            if (hi & 0x20) hi |= 0x1e;       // red saturates
            if (hi & 0x800) hi |= 0x780;     // green saturates
            if (hi & 0x10000) hi |= 0xf000;  // blue saturates
            clut[0x40 + c] = clut[0xc0 + c] = u16(shadow);
            clut[0x80 + c] = u16(hi & 0xf79e);
        }
    }
    // Must follow the loop, which writes entry 0xe0 as 0xc0 + 32.
    clut[UNDRAWN] = 0;
    Kesu.m.palette_dirty = 0;
}

void convert_row(int row, const u8 *src) { convert_line_8to16(pixels16 + row * PITCH, src, clut, unsigned(width())); }

void frame_start(void)
{
    first_row_ = (Kesu.video.reg[1] & 8) ? 0 : 8;
    KesuDrawLineBuf = row_guard(first_row_);
    mode16 = false;
    // Taking up changes made between frames here keeps them from forcing the 16-bit picture at the
    // first line.
    if (Kesu.m.palette_dirty) update_palette(true);
}

int scan_end(int line, void *)
{
    const int row = std::min(line + first_row_, ROWS - 1);
    if (Kesu.m.palette_dirty) {
        // The rows drawn so far keep the colours they were drawn in.
        if (!mode16)
            for (int r = first_row_; r < row; r++) convert_row(r, row_guard(r) + 8);
        mode16 = true;
        // Comes after the backfill because it overwrites the clut those rows need; the line just
        // finished takes the new colours.
        update_palette(true);
    }
    if (mode16) convert_row(row, KesuDrawLineBuf + 8);
    KesuDrawLineBuf = row_guard(row + 1);
    return 0;
}

bool fast_renderer(void) { return KesuOptions & KOPT_FAST_RENDERER; }

void blit(void)
{
    if (!fast_renderer()) return;
    // The fast renderer draws 224 lines at rows 8-231.
    for (int r : {0, 232})
        for (int i = 0; i < 8; i++) std::memset(pixels8 + 16 + (r + i) * PITCH, UNDRAWN, 320);
    // The whole frame is shown in one palette, so updating after drawing is enough.
    if (Kesu.m.palette_dirty) update_palette(false);
}

} // namespace

void start(void)
{
    std::memset(pixels8, UNDRAWN, sizeof pixels8);
    KesuDrawSetOutput(-1); // the lines stay 8-bit pixels where KesuDrawLineBuf points
    KesuDrawScanEnd = scan_end;
    KesuFastFrameBuf = pixels8 + 8;
    core_host_blit = blit;
    Kesu.m.palette_dirty = 1;
    mode16 = false;
}

void run_frame(void)
{
    if (fast_renderer()) {
        first_row_ = 8;
        mode16 = false;
    } else {
        frame_start();
    }
    KesuRunFrame();
}

int first_row(void) { return first_row_; }
int width(void) { return (Kesu.video.reg[12] & 1) ? 320 : 256; }
const u8 *row8(int row) { return row_guard(row) + 8; }
u16 colour_of(u8 pixel) { return clut[pixel]; }

std::vector<u8> rgb(int &w, int &h)
{
    w = width();
    h = ROWS;
    std::vector<u8> out(size_t(w) * h * 3);
    std::vector<u16> line(PITCH);
    for (int r = 0; r < h; r++) {
        const u16 *src = pixels16 + r * PITCH;
        if (!mode16) {
            convert_line_8to16(line.data(), row8(r), clut, unsigned(w));
            src = line.data();
        }
        for (int x = 0; x < w; x++) {
            const u32 c = src[x], r5 = c & 31, g6 = (c >> 5) & 63, b5 = c >> 11;
            u8 *p = &out[(size_t(r) * w + x) * 3];
            // Repeating the top bits spans the full 8-bit range: 31 gives 255, 16 gives 132.
            p[0] = u8(r5 << 3 | r5 >> 2);
            p[1] = u8(g6 << 2 | g6 >> 4);
            p[2] = u8(b5 << 3 | b5 >> 2);
        }
    }
    return out;
}

bool write_png(const char *path, int w, int h, const std::vector<u8> &rgb)
{
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Volatile because it changes between setjmp and a possible longjmp from libpng's error
    // handling.
    volatile bool ok = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; y++) png_write_row(png, rgb.data() + size_t(y) * w * 3);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Closing comes first so the file is closed even after a failed write, and a failed final
    // flush also counts.
    return std::fclose(f) == 0 && ok;
}

} // namespace picture
