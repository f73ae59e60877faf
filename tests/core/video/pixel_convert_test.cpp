// The output converters: CRAM to raw and host colours with the shadow and
// highlight banks, the 32-cell centring, the 8-bit copy with its palette
// tags, and the converter selection.

#include <gtest/gtest.h>

#include "tests/core/video/draw_fixture.h"

using fixture::reg;

namespace {

class Converters : public ::testing::Test {
protected:
    u16 dest16[640];
    u8 dest8[1280];

    void SetUp() override
    {
        fixture::reset_video();
        KesuDrawLineBuf = draw_linebuf;
        std::memset(draw_linebuf, 0, sizeof draw_linebuf);
        std::fill(std::begin(dest16), std::end(dest16), u16(0xdead));
        std::memset(dest8, 0xaa, sizeof dest8);
    }
    void TearDown() override { KesuDrawLineDest = nullptr; KesuDrawSetOutput(-1); }
};

// CRAM colour, raw shadow and highlight, host colour, host shadow and
// highlight. Shadow halves each component; highlight adds half of full scale
// and saturates.
struct ColourCase {
    u16 cram, raw_shadow, raw_highlight, host, host_shadow, host_highlight;
};
constexpr ColourCase colour_cases[] = {
    {0x0000, 0x000, 0x444, 0x0000, 0x0000, 0x4208},
    {0x0eee, 0x777, 0xeee, 0xe71c, 0x738e, 0xe71c},
    {0x0246, 0x123, 0x68a, 0x220c, 0x1106, 0x6414},
    {0x0e0e, 0x707, 0xe4e, 0xe01c, 0x700e, 0xe21c},
    {0x0ca8, 0x654, 0xeec, 0xc510, 0x6288, 0xe718},
};

TEST_F(Converters, ShadowAndHighlightBanks)
{
    reg(12, 0x89); // 40 cells, shadow/highlight
    for (size_t k = 0; k < std::size(colour_cases); k++) Kesu.cram[k] = colour_cases[k].cram;
    // Pixel 4k: normal, 4k+1: shadow, 4k+2: highlight, 4k+3: operator shadow.
    for (size_t k = 0; k < std::size(colour_cases); k++)
        for (int bank = 0; bank < 4; bank++) draw_linebuf[8 + 4 * k + bank] = u8(k | bank << 6);

    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode ? "host16" : "raw16");
        KesuDrawSetOutput(mode);
        KesuDrawLineDest = dest16;
        Kesu.m.palette_dirty = 1;
        draw_line_out(1);
        EXPECT_EQ(Kesu.m.palette_dirty, 0);
        for (size_t k = 0; k < std::size(colour_cases); k++) {
            const ColourCase &c = colour_cases[k];
            const u16 normal = mode ? c.host : c.cram;
            const u16 shadow = mode ? c.host_shadow : c.raw_shadow;
            const u16 light = mode ? c.host_highlight : c.raw_highlight;
            EXPECT_EQ(dest16[4 * k], normal) << k;
            EXPECT_EQ(dest16[4 * k + 1], shadow) << k;
            EXPECT_EQ(dest16[4 * k + 2], light) << k;
            EXPECT_EQ(dest16[4 * k + 3], shadow) << k;
        }
    }
}

TEST_F(Converters, PaletteRebuiltOnlyWhenDirty)
{
    reg(12, 0x89);
    Kesu.cram[1] = 0x0eee;
    draw_linebuf[8] = 0x41;
    KesuDrawSetOutput(0);
    KesuDrawLineDest = dest16;
    Kesu.m.palette_dirty = 1;
    draw_out_raw16(1);
    EXPECT_EQ(dest16[0], 0x777);
    Kesu.cram[1] = 0x0222; // not yet seen: the palette is not dirty
    draw_out_raw16(1);
    EXPECT_EQ(dest16[0], 0x777);
    Kesu.m.palette_dirty = 1;
    draw_out_raw16(1);
    EXPECT_EQ(dest16[0], 0x111);
}

TEST_F(Converters, RawWithoutShadowReadsCram)
{
    Kesu.cram[0x25] = 0x0a4c;
    for (int i = 0; i < 320; i++) draw_linebuf[8 + i] = u8(i == 7 ? 0x25 : 0);
    KesuDrawSetOutput(0);
    KesuDrawLineDest = dest16;
    draw_line_out(0);
    EXPECT_EQ(dest16[7], 0x0a4c);
    EXPECT_EQ(dest16[6], 0);
    EXPECT_EQ(dest16[319], 0);
    EXPECT_EQ(dest16[320], 0xdead);
}

// Where a 32-cell line lands in the destination, for every converter.
TEST_F(Converters, ThirtyTwoCellCentring)
{
    struct Case { int mode; u32 options; int first; };
    const Case cases[] = {
        {0, 0, 32}, {0, KOPT_NO_H32_CENTER, 0},
        {1, 0, 32}, {1, KOPT_NO_H32_CENTER, 0},
        {2, 0, 32}, {2, KOPT_NO_H32_CENTER, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " options " << c.options);
        SetUp();
        reg(12, 0x00);
        Kesu.cram[3] = 0x0123;
        Kesu.m.palette_dirty = c.mode == 2 ? 0 : 1; // the 8-bit copy would tag a change
        KesuOptions = c.options;
        std::memset(draw_linebuf + 8, 3, 320);
        KesuDrawSetOutput(c.mode);
        if (c.mode == 2) KesuDrawLineDest = dest8;
        else KesuDrawLineDest = dest16;
        draw_line_out(0);
        const u16 colour = c.mode == 1 ? 0x1106 : 0x0123; // host: red 6, green 0x100, blue 0x1000
        for (int x = 0; x < 320; x++) {
            const bool in = x >= c.first && x < c.first + 256;
            if (c.mode == 2) ASSERT_EQ(dest8[x], in ? 3 : 0xaa) << x;
            else ASSERT_EQ(dest16[x], in ? colour : 0xdead) << x;
        }
    }
}

TEST_F(Converters, EightBitCopyTagsLinesAfterPaletteChange)
{
    KesuDrawSetOutput(2);
    KesuDrawLineDest = dest8;
    std::memset(draw_linebuf + 8, 0x05, 320);
    for (int c = 0; c < 64; c++) Kesu.cram[c] = u16(c);

    // Palette unchanged: plain copy.
    draw_cur_line = 10;
    draw_out8(0);
    EXPECT_EQ(dest8[0], 0x05);
    EXPECT_FALSE(render_status & DRAW_ST_PAL_LINE);

    // Changed: counted from the first change of the frame; the 3rd line
    // snapshots CRAM into bank 0, the 11th into bank 1 and tags with 0x80.
    Kesu.m.palette_dirty = 1;
    for (int n = 1; n <= 12; n++) {
        draw_cur_line = 10 + n;
        draw_out8(0);
        EXPECT_EQ(draw_pal_changes, n);
        EXPECT_EQ(dest8[0], n < 11 ? 0x45 : 0x85) << n;
        EXPECT_EQ(dest8[319], n < 11 ? 0x45 : 0x85) << n;
        EXPECT_EQ(draw_out_palette[0x3f], n >= 3 ? 0x3f : 0) << n;
        EXPECT_EQ(draw_out_palette[0x7f], n >= 11 ? 0x3f : 0) << n;
    }
    EXPECT_EQ(Kesu.m.palette_dirty, 1); // left for the frontend

    // Lines from 222 on are not counted but still tagged; shadow/highlight
    // mode copies plainly.
    draw_cur_line = 222;
    draw_out8(0);
    EXPECT_EQ(draw_pal_changes, 12);
    EXPECT_EQ(dest8[0], 0x85);
    draw_out8(1);
    EXPECT_EQ(dest8[0], 0x05);
}

TEST_F(Converters, OutputSelection)
{
    u8 other[336];
    KesuDrawLineBuf = other;
    KesuDrawSetOutput(0);
    EXPECT_EQ(draw_line_out, draw_out_raw16);
    EXPECT_EQ(KesuDrawLineBuf, other); // mode 0 leaves the line where it is
    KesuDrawSetOutput(1);
    EXPECT_EQ(draw_line_out, draw_out_host16);
    EXPECT_EQ(KesuDrawLineBuf, draw_linebuf);
    KesuDrawLineBuf = other;
    KesuDrawSetOutput(2);
    EXPECT_EQ(draw_line_out, draw_out8);
    EXPECT_EQ(KesuDrawLineBuf, draw_linebuf);
    KesuDrawLineBuf = other;
    KesuDrawSetOutput(5);
    EXPECT_EQ(draw_line_out, nullptr);
    EXPECT_EQ(KesuDrawLineBuf, draw_linebuf);
}

TEST(LineHelpers, ConvertAndCopyOr)
{
    u16 palette[256];
    for (int i = 0; i < 256; i++) palette[i] = u16(0x1000 + i * 3);
    u8 src[320];
    for (int i = 0; i < 320; i++) src[i] = u8(i * 7);
    for (unsigned n : {4u, 256u, 320u}) {
        u16 dst[324];
        std::fill(std::begin(dst), std::end(dst), u16(0xbeef));
        convert_line_8to16(dst, src, palette, n);
        for (unsigned i = 0; i < n; i++) ASSERT_EQ(dst[i], palette[src[i]]) << n << " " << i;
        EXPECT_EQ(dst[n], 0xbeef);
    }
    u8 out[9];
    std::memset(out, 0x11, sizeof out);
    const u8 in[8] = {0x00, 0x01, 0x3f, 0x40, 0x80, 0xc0, 0x7f, 0x22};
    draw_copy_or(out, in, 8, 0x40);
    const u8 expect[9] = {0x40, 0x41, 0x7f, 0x40, 0xc0, 0xc0, 0x7f, 0x62, 0x11};
    for (int i = 0; i < 9; i++) EXPECT_EQ(out[i], expect[i]) << i;
}

} // namespace
