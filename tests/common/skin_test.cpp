// The skin: PNG images made here (valid, of the wrong size or depth,
// corrupt, oversized) for the font, the selector and the background, and a
// "skin.txt" with colours.

#include <cstring>
#include <string>
#include <vector>

#include "common/menu.h"
#include "tests/common/menu_fixture.h"

namespace {

// A 128x160 grey font image: glyph cell c filled with value c (so glyph c
// gets the intensity 15 - (c >> 4) everywhere).
std::vector<u8> font_pixels(int channels)
{
    std::vector<u8> pixels(128 * 160 * channels);
    // Cells are 8x10, 16 to a row: pixel (8, 10) lies in cell 16 + 1 and gets the value 17, the
    // same in every channel.
    for (int y = 0; y < 160; y++)
        for (int x = 0; x < 128; x++)
            for (int ch = 0; ch < channels; ch++) pixels[(y * 128 + x) * channels + ch] = u8((y / 10) * 16 + x / 8);
    return pixels;
}

// Unpacks one 4-bit pixel: a row takes 4 bytes and the left pixel of each pair sits in the high
// half. Pixel (7, 9) is thus the low half of byte 9 * 4 + 3 = 39 of its glyph.
u8 glyph_intensity(int code, int x, int y)
{
    const u8 pair = menu_font[code * MENU_GLYPH_BYTES + y * 4 + x / 2];
    return (x & 1) ? pair & 0xf : pair >> 4;
}

// Compares with the 1-bit source font, so a pixel must be exactly 15 or 0. Rows 8 and 9, and codes
// from 128 up, have no source and must be blank.
bool glyph_is_builtin(int code)
{
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 8; x++) {
            const bool set = y < 8 && code < 128 && (builtin_font8x8[code][y] & (0x80 >> x));
            if (glyph_intensity(code, x, y) != (set ? 15 : 0)) return false;
        }
    return true;
}

// Glyph 0 is the selector; without an image of its own it has to equal another glyph in all its
// bytes.
bool glyph_zero_is_copy_of(int code)
{
    return std::memcmp(menu_font, menu_font + code * MENU_GLYPH_BYTES, MENU_GLYPH_BYTES) == 0;
}

using Skin = MenuFramework;

TEST_F(Skin, WithoutSkinFilesTheBuiltInLookStays)
{
    start();
    EXPECT_TRUE(glyph_is_builtin('A'));
    // Code 200 is past the built-in font's 128 glyphs, so this asks for a blank glyph.
    EXPECT_TRUE(glyph_is_builtin(200));
    EXPECT_TRUE(glyph_zero_is_copy_of('>'));
    EXPECT_EQ(menu_text_color, 0xffff);
    // -1 lies outside the 16-bit colours, so it cannot be mistaken for a colour that was set.
    EXPECT_EQ(menu_sel_color, -1);
    EXPECT_EQ(log_text().find("skin.txt"), std::string::npos);
}

TEST_F(Skin, AFontImageReplacesTheFontDarkOnLightAndTheSelectorFollowsIt)
{
    // The image has to be on disk before start(), after which the glyphs are examined.
    write("skin/font.png", png_bytes(128, 160, 1, font_pixels(1)));
    start();
    for (int code : {1, int('A'), 200, 255}) {
        // Dark pixels become strong ones: 'A' is 0x41, so its grey 0x41 gives 15 - 4 = 11, while
        // 255 gives 0. The first and the last pixel of the cell are both probed.
        EXPECT_EQ(glyph_intensity(code, 0, 0), 15 - ((code & 0xf0) >> 4)) << code;
        EXPECT_EQ(glyph_intensity(code, 7, 9), 15 - ((code & 0xf0) >> 4)) << code;
    }
    EXPECT_TRUE(glyph_zero_is_copy_of('>')) << "the selector is the new font's '>'";
}

TEST_F(Skin, ASelectorImageReplacesGlyphZero)
{
    // White everywhere means intensity 0, so just the two pixels changed below show up.
    std::vector<u8> pixels(8 * 10, 255);
    pixels[0] = 0;   // full intensity at the top-left
    // Index 79 is pixel (7, 9), the last one; 128 >> 4 is 8, which leaves 15 - 8 = 7.
    pixels[79] = 128;
    write("skin/selector.png", png_bytes(8, 10, 1, pixels));
    start();
    EXPECT_EQ(glyph_intensity(0, 0, 0), 15);
    EXPECT_EQ(glyph_intensity(0, 1, 0), 0);
    EXPECT_EQ(glyph_intensity(0, 7, 9), 7);
    // The selector image must not touch the '>' of the font, which glyph 0 otherwise copies.
    EXPECT_TRUE(glyph_is_builtin('>'));
}

// Images that must leave the built-in font as it is, each with its log line.
TEST_F(Skin, BadFontImagesLeaveTheBuiltInFontWithALogLine)
{
    std::string corrupt = png_bytes(128, 160, 1, font_pixels(1));
    // The damage starts halfway in, so the PNG signature at the front stays intact and the fault
    // is met further on.
    for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; i++) corrupt[i] = char(corrupt[i] ^ 0x5a);
    const std::string whole = png_bytes(128, 160, 1, font_pixels(1));
    const std::string truncated = whole.substr(0, whole.size() * 2 / 3);
    struct bad_case {
        const char *what;
        std::string bytes;
        const char *log;
    } const cases[] = {
        {"24-bit", png_bytes(128, 160, 3, font_pixels(3)), "font image uses 24bpp, needed 8bpp\n"},
        {"wrong size", png_bytes(120, 160, 1, std::vector<u8>(120 * 160, 7)),
         "unexpected font image size 120x160, needed 128x160\n"},
        {"corrupt", corrupt, "skin/font.png: not read, the skin keeps its built-in look\n"},
        {"truncated", truncated, "skin/font.png: not read, the skin keeps its built-in look\n"},
        {"not a PNG", "this is no picture", "skin/font.png: not read, the skin keeps its built-in look\n"},
        {"oversized", png_bytes(3000, 2, 1, std::vector<u8>(3000 * 2, 0)),
         "skin/font.png: not read, the skin keeps its built-in look\n"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh fixture: several expect the same log line, and one left by an
        // earlier case would satisfy the check.
        TearDown();
        SetUp();
        write("skin/font.png", c.bytes);
        start();
        EXPECT_TRUE(glyph_is_builtin('A'));
        EXPECT_TRUE(glyph_is_builtin(200));
        EXPECT_TRUE(glyph_zero_is_copy_of('>'));
        EXPECT_NE(log_text().find(c.log), std::string::npos) << log_text();
    }
}

TEST_F(Skin, BackgroundIsCutToTheScreenOrLeavesTheRestBlack)
{
    auto rgb = [](int w, int h) {
        std::vector<u8> p((size_t)w * h * 3);
        // Green drops out below row 271 and blue turns strong from column 480 on, so a scaled or
        // shifted picture would give other colours at the corners tested.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                u8 *px = &p[((size_t)y * w + x) * 3];
                px[0] = 0xff;              // red
                px[1] = u8(y < 272 ? 0x80 : 0);
                px[2] = u8(x < 480 ? 0x08 : 0xf0);  // blue beyond column 480
            }
        return p;
    };
    write("skin/background.png", png_bytes(500, 300, 3, rgb(500, 300)));
    start();
    menu_bg_load(0, 0);
    // r 0xff -> 0x1f, g 0x80 -> 0x400, b 0x08 -> 0x0800.
    EXPECT_EQ(menu_bg[0], 0x0c1f);
    // The last screen pixel, (479, 271), still has the colour of the first: the 500x300 picture is
    // cut, not shrunk.
    EXPECT_EQ(menu_bg[271 * MENU_BG_WIDTH + 479], 0x0c1f);

    write("skin/background.png", png_bytes(100, 50, 4, std::vector<u8>(100 * 50 * 4, 0xff)));
    menu_bg_load(0, 0);
    // White is 0x001f for red, 0x07c0 for green and 0xf800 for blue, together 0xffdf with bit 5
    // clear.
    EXPECT_EQ(menu_bg[49 * MENU_BG_WIDTH + 99], 0xffdf) << "RGBA loses its alpha; green keeps 5 bits";
    // This pixel and the next one lie just right of and just below the small picture. Both held
    // 0x0c1f from the first load, so zero proves that the old picture was cleared.
    EXPECT_EQ(menu_bg[49 * MENU_BG_WIDTH + 100], 0);
    EXPECT_EQ(menu_bg[50 * MENU_BG_WIDTH], 0);

    write("skin/background.png", png_bytes(480, 272, 1, std::vector<u8>(480 * 272, 0xff)));
    menu_bg_load(0, 0);
    // The white picture loaded before must be gone too: a refused image leaves black, not its
    // predecessor.
    EXPECT_EQ(menu_bg[0], 0) << "a grey background is refused";
    EXPECT_NE(log_text().find("bg image uses 8bpp, needed 24bpp\n"), std::string::npos);

    write("skin/background.png", png_bytes(4000, 1, 3, std::vector<u8>(4000 * 3, 0xff)));
    menu_bg_load(0, 0);
    EXPECT_EQ(menu_bg[0], 0) << "oversized";
}

TEST_F(Skin, SkinTextSetsTheColoursAndLogsWhatItCannotRead)
{
    write("skin/skin.txt",
          "# colours of the menu\n"
          "/ also a comment\n"
          "\n"
          "text_color=ff0000\n"
          "selection_color= 0x0000ff\r\n"
          "text_color=nothing\n"
          "colour=123456\n");
    start();
    // Red goes to the low five bits and blue to the top five. The later text_color=nothing must
    // not undo the value already read.
    EXPECT_EQ(menu_text_color, 0x001f);
    EXPECT_EQ(menu_sel_color, 0xf800);
    const std::string log = log_text();
    EXPECT_NE(log.find("found skin.txt\n"), std::string::npos);
    EXPECT_NE(log.find("skin.txt: parse error for text_color\n"), std::string::npos);
    // A known key with a bad value is logged by its name, an unknown key with its whole line.
    EXPECT_NE(log.find("skin.txt: parse error: colour=123456\n"), std::string::npos);
    EXPECT_EQ(log.find("comment"), std::string::npos);
}

}  // namespace
