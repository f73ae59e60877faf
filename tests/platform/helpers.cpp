/*
 * Reads PNG files back as RGB pictures and makes empty directories for the tests. read_png opens
 * the file and passes it to decode_png, which lets libpng load the whole image and then packs the
 * rows into one array; a file that cannot be opened or decoded gives an empty Picture.
 */
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/platform/fixture.h"

namespace {

// Reads an RGB PNG from an open file; an empty picture on any error.
Picture decode_png(FILE *f)
{
    Picture pic;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Picture{};
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_PACKING, nullptr);
    // The type is the one left after the transforms, so RGBA counts as RGB here; grey and palette
    // images are not converted and leave the picture empty.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB) {
        pic.width = (int)png_get_image_width(png, info);
        pic.height = (int)png_get_image_height(png, info);
        png_bytepp rows = png_get_rows(png, info);
        pic.rgb.resize((size_t)pic.width * pic.height * 3);
        for (int y = 0; y < pic.height; y++)
            std::copy(rows[y], rows[y] + pic.width * 3, pic.rgb.begin() + (size_t)y * pic.width * 3);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return pic;
}

}  // namespace

Picture read_png(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return Picture{};
    Picture pic = decode_png(f);
    std::fclose(f);
    return pic;
}

std::string fresh_dir(const std::string &name)
{
    // The process id keeps test programs running side by side out of each other's directories.
    std::string dir = std::string(::testing::TempDir()) + "morvalune-" + name + "-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
