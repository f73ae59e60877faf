// The skin's PNG images, read whole through libpng: the background picture,
// the menu font and the selector glyph. A file that is missing, corrupt,
// too large or of the wrong size or depth leaves its target as it was; the
// reason goes to the log.

#include <png.h>

#include <cstdio>
#include <cstring>

#include "common/menu.h"
#include "core/frontend.h"

namespace {

// Images larger than this are refused before their pixels are read (a
// background larger than the screen is cut to it, so some room is left).
constexpr png_uint_32 MAX_SIDE = 2048;
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 1 << 20;

// libpng's errors end up here: logged, then back to readpng's setjmp.
[[noreturn]] void png_failed(png_structp png, png_const_charp message)
{
    log_printf("../common/readpng: %s\n", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

struct png_image_rows {
    png_bytepp rows;
    int width, height, depth;  // depth: bits per pixel after the transforms
};

// A grey 8-bit cell of 8x10 pixels as a menu-font glyph: dark on light, so
// a pixel value p becomes the intensity 15 - (p >> 4).
void font_cell(u8 *glyph, const png_image_rows &img, int left, int top)
{
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 8; c += 2) {
            const png_bytep row = img.rows[top + r];
            const int a = 15 - (row[left + c] >> 4), b = 15 - (row[left + c + 1] >> 4);
            glyph[r * 4 + c / 2] = u8(a << 4 | b);
        }
}

bool check_grey(const png_image_rows &img, int width, int height, const char *what)
{
    if (img.width != width || img.height != height) {
        log_printf("../common/readpng: unexpected %s image size %ix%i, needed %ix%i\n", what, img.width, img.height,
                   width, height);
        return false;
    }
    if (img.depth != 8) {
        log_printf("../common/readpng: %s image uses %ibpp, needed 8bpp\n", what, img.depth);
        return false;
    }
    return true;
}

void convert(void *dest, const png_image_rows &img, int kind)
{
    switch (kind) {
    case READPNG_BG: {
        if (img.depth != 24) {
            log_printf("../common/readpng: bg image uses %ibpp, needed 24bpp\n", img.depth);
            return;
        }
        u16 *dst = static_cast<u16 *>(dest);
        const int h = img.height < MENU_BG_HEIGHT ? img.height : MENU_BG_HEIGHT;
        const int w = img.width < MENU_BG_WIDTH ? img.width : MENU_BG_WIDTH;
        for (int y = 0; y < h; y++) {
            const png_bytep src = img.rows[y];
            for (int x = 0; x < w; x++) {
                const int r = src[3 * x], g = src[3 * x + 1], b = src[3 * x + 2];
                dst[y * MENU_BG_WIDTH + x] = u16(((b & 0xf8) << 8) | ((g & 0xf8) << 3) | (r >> 3));
            }
        }
        return;
    }
    case READPNG_FONT:
        if (!check_grey(img, 128, 160, "font")) return;
        for (int code = 0; code < 256; code++)
            font_cell(static_cast<u8 *>(dest) + code * MENU_GLYPH_BYTES, img, (code % 16) * 8, (code / 16) * 10);
        return;
    case READPNG_SELECTOR:
        if (!check_grey(img, 8, 10, "selector")) return;
        font_cell(static_cast<u8 *>(dest), img, 0, 0);
        return;
    }
}

}  // namespace

void readpng(void *dest, const char *path, int kind)
{
    if (!dest || !path) return;
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        log_printf("../common/readpng: failed to open: %s\n", path);
        return;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    if (!png) {
        log_printf("../common/readpng: png_create_read_struct() failed\n");
        std::fclose(f);
        return;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        log_printf("../common/readpng: png_create_info_struct() failed\n");
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(f);
        return;
    }
    // Nothing below holds a C++ object that the jump back would skip.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_user_limits(png, MAX_SIDE, MAX_SIDE);
        png_set_chunk_malloc_max(png, MAX_CHUNK_BYTES);
        png_init_io(png, f);
        png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_PACKING, nullptr);
        png_image_rows img;
        img.rows = png_get_rows(png, info);
        img.width = (int)png_get_image_width(png, info);
        img.height = (int)png_get_image_height(png, info);
        img.depth = png_get_bit_depth(png, info) * png_get_channels(png, info);
        if (!img.rows) log_printf("../common/readpng: png_get_rows() failed\n");
        else if (png_get_rowbytes(png, info) < (size_t)img.width * img.depth / 8)
            log_printf("../common/readpng: bad row size\n");
        else convert(dest, img, kind);
    } else {
        log_printf("../common/readpng: %s: not read, the skin keeps its built-in look\n", path);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
}
