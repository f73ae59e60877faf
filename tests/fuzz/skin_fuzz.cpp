// Fuzz target: a skin picture as the frontend reads it. The first byte
// chooses the file ("skin/font.png", "skin/selector.png" or
// "skin/background.png"); the rest is the PNG. The menu start-up reads the
// font and the selector, the menu background the background picture, and a
// line of text is drawn with the font read.
#include <png.h>

#include "common/menu.h"
#include "tests/fuzz/frontend_fuzz.h"

namespace {

constexpr const char *files[] = {"skin/font.png", "skin/selector.png", "skin/background.png"};

// A PNG of the given size and format with a pattern in it, prefixed by the
// file choice.
std::vector<u8> seed(u8 file, int width, int height, png_uint_32 format)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = format;
    std::vector<u8> pixels(PNG_IMAGE_SIZE(image));
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = u8(i * 37 >> 3);
    png_alloc_size_t bytes = 0;
    png_image_write_to_memory(&image, nullptr, &bytes, 0, pixels.data(), 0, nullptr);
    std::vector<u8> out(1 + bytes);
    out[0] = file;
    png_image_write_to_memory(&image, out.data() + 1, &bytes, 0, pixels.data(), 0, nullptr);
    out.resize(1 + bytes);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_frontend();
    if (fuzz::seed_dir()) {
        fuzz::seed_file("font", seed(0, 128, 160, PNG_FORMAT_GRAY));
        fuzz::seed_file("selector", seed(1, 8, 10, PNG_FORMAT_GRAY));
        fuzz::seed_file("background", seed(2, 480, 272, PNG_FORMAT_RGB));
        fuzz::seed_file("background-small-rgba", seed(2, 40, 30, PNG_FORMAT_RGBA));
        fuzz::seed_file("font-rgb", seed(0, 128, 160, PNG_FORMAT_RGB));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    if (size == 0) return 0;
    const char *name = files[data[0] % 3];
    fuzz::put_file(name, data + 1, size - 1);
    menu_init();
    menu_bg_load(0, 0);
    text_out16(10, 10, "Load state");
    menu_draw_selection(10, 20, 100);
    fuzz::drop_file(name);
    return 0;
}
