// PNG pictures of 5-6-5 pixels: saved frames and window screenshots.

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/headless.h"
#include "platform/display.h"
#include "platform/internal.h"

namespace {

// One 5-6-5 pixel (red in the low bits) as 8-bit red, green, blue, each
// channel's top bits repeated into its low ones.
void expand(u16 p, png_byte *rgb)
{
    // A full red of 31 becomes 248 | 7 = 255 and 0 stays 0, so both ends of the 8-bit range are
    // reached; the shift alone would stop at 248. Blue needs no mask, since only its five bits are
    // left after the shift.
    unsigned r = p & 0x1f, g = (p >> 5) & 0x3f, b = p >> 11;
    rgb[0] = (png_byte)((r << 3) | (r >> 2));
    rgb[1] = (png_byte)((g << 2) | (g >> 4));
    rgb[2] = (png_byte)((b << 3) | (b >> 2));
}

}  // namespace

// The pitch counts pixels, not bytes, and may be larger than the width. Returns 0 or -1.
int plat_save_png565(const char *path, const u16 *pixels, int width, int height, int pitch)
{
    if (!path || !pixels || width <= 0 || height <= 0 || pitch < width)
        return -1;
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row((size_t)width * 3);
    bool ok = info != nullptr;
    // libpng reports a fatal error by jumping back here, which ends the writing and leads to the
    // common clean-up below. The row buffer is built before this point so that the jump does not
    // skip its destructor.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; y++) {
            const u16 *src = pixels + (size_t)y * pitch;
            for (int x = 0; x < width; x++)
                expand(src[x], &row[(size_t)x * 3]);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Closing flushes the buffered bytes, so a full disk may show only here; a picture that failed
    // at any step is then removed.
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        std::remove(path);
    return ok ? 0 : -1;
}

// With a window open the picture has the size of the window's output, black bars included;
// otherwise it has the size of the handheld's screen.
int plat_screenshot(const char *path)
{
    if (plat::window_is_open())
        return plat::window_screenshot(path);
    int pitch;
    const u16 *frame = plat::shown_frame(&pitch);
    if (!frame) {
        // Nothing shown: the screen is black.
        std::vector<u16> black((size_t)PLAT_SCREEN_WIDTH * PLAT_SCREEN_HEIGHT, 0);
        return plat_save_png565(path, black.data(), PLAT_SCREEN_WIDTH, PLAT_SCREEN_HEIGHT, PLAT_SCREEN_WIDTH);
    }
    return plat_save_png565(path, frame, PLAT_SCREEN_WIDTH, PLAT_SCREEN_HEIGHT, pitch);
}
