/*
 * Prepares a fresh directory as the memory stick, brings up the headless platform in it on
 * request, and encodes small PNG images in memory. SetUp makes the files only, so a test can add
 * its own with write before start runs the platform, psp and menu steps in that order. The started
 * flag tells TearDown whether there is a platform to shut down. Paths are built on the absolute
 * dir, since psp_init changes the current directory.
 */
#include "tests/common/menu_fixture.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/menu.h"
#include "platform/platform.h"
#include "psp/psp.h"

void MenuFramework::SetUp()
{
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    test_cwd = std::filesystem::current_path().string();
    dir = test_cwd + "/ms-" + test;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/skin");
    write("log.txt", "");
}

void MenuFramework::start()
{
    PlatOptions options;
    options.headless = true;
    options.ms_dir = dir.c_str();
    // A failed assertion returns from this function only; started then stays false and TearDown
    // skips the shutdown.
    ASSERT_EQ(plat_startup_with(options), 0);
    started = true;
    psp_init();
    menu_init();
}

void MenuFramework::TearDown()
{
    if (started) plat_shutdown();
    started = false;
    std::filesystem::current_path(test_cwd);  // psp_init entered the memory stick
    menu_text_color = 0xffff;
    menu_sel_color = -1;
}

std::string MenuFramework::log_text()
{
    std::ifstream in(dir + "/log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void MenuFramework::write(const std::string &name, const std::string &bytes)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
}

namespace {

void append(png_structp png, png_bytep data, png_size_t length)
{
    // libpng hands over its output piece by piece; the pointer is the string given to
    // png_set_write_fn.
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), length);
}

}  // namespace

std::string png_bytes(int width, int height, int channels, const std::vector<u8> &pixels)
{
    static const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                PNG_COLOR_TYPE_RGB_ALPHA};
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where both structures are released and an
    // empty string is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, types[channels], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, const_cast<png_bytep>(&pixels[(size_t)y * width * channels]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
