// The display-list path the frontend's video output takes: an 8-bit texture
// through the colour table, or a 16-bit texture, drawn as sprites into a
// 512-pixel-pitch 5-6-5 framebuffer, read back from video memory.

#include <cstring>
#include <tuple>

#include "tests/platform/fixture.h"

namespace {

u8 *const VRAM = plat_vram();
u16 *const FB0 = reinterpret_cast<u16 *>(VRAM);
u16 *const FB1 = reinterpret_cast<u16 *>(VRAM + 0x44000);
u8 *const TEX8 = VRAM + 0xcc000;                        // 512-byte rows
u16 *const TEX16 = reinterpret_cast<u16 *>(VRAM + 0xea000);  // 512-pixel rows

constexpr u16 UNTOUCHED = 0x1234;

// The set-up of the frontend's start-up and game video, in its order.
void set_up_engine(int filter = PLAT_GU_NEAREST)
{
    plat_gu_init();
    plat_gu_start();
    plat_gu_draw_buffer(PLAT_PSM_5650, FB0, 512);
    plat_gu_disp_buffer(480, 272, FB1, 512);
    plat_gu_clear(PLAT_GU_CLEAR_COLOR | PLAT_GU_CLEAR_DEPTH);
    plat_gu_depth_buffer(VRAM + 0x88000, 512);
    plat_gu_offset(2048 - 240, 2048 - 136);
    plat_gu_viewport(2048, 2048, 480, 272);
    plat_gu_depth_range(50000, 10000);
    plat_gu_scissor(0, 0, 480, 272);
    plat_gu_enable(PLAT_GU_SCISSOR_TEST);
    plat_gu_depth_mask(0xffff);
    plat_gu_disable(PLAT_GU_DEPTH_TEST);
    plat_gu_front_face(PLAT_GU_CW);
    plat_gu_enable(PLAT_GU_TEXTURE_2D);
    plat_gu_tex_func(PLAT_GU_TFX_REPLACE, PLAT_GU_TCC_RGB);
    plat_gu_ambient_color(0xffffffff);
    plat_gu_color(0xffffffff);
    plat_gu_finish();
    plat_gu_sync();

    plat_gu_start();
    plat_gu_clut_mode(PLAT_PSM_5650, 0, 0xff, 0);
    plat_gu_tex_mode(PLAT_PSM_T8);
    plat_gu_tex_filter(filter, filter);
    plat_gu_tex_scale(1, 1);
    plat_gu_tex_offset(0, 0);
    plat_gu_tex_image(512, 512, 512, TEX8);
    plat_gu_finish();
    plat_gu_sync();
}

void fill_fb(u16 *fb, u16 value)
{
    for (int i = 0; i < 512 * 272; i++)
        fb[i] = value;
}

PlatSpriteVertex vertex(int u, int v, int x, int y)
{
    return PlatSpriteVertex{(s16)u, (s16)v, (s16)x, (s16)y, 0};
}

void draw(const PlatSpriteVertex &a, const PlatSpriteVertex &b)
{
    plat_gu_start();
    auto *v = static_cast<PlatSpriteVertex *>(plat_gu_get_memory(2 * sizeof(PlatSpriteVertex)));
    ASSERT_NE(v, nullptr);
    v[0] = a;
    v[1] = b;
    plat_gu_draw_sprites(v, 2);
    plat_gu_finish();
    plat_gu_sync();
}

// A colour table whose entries are all different, and a texture that uses
// every entry.
void set_up_palette(u16 *clut)
{
    for (int i = 0; i < 256; i++)
        clut[i] = (u16)(i * 0x0101 + 7);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 512; x++)
            TEX8[y * 512 + x] = (u8)(x + 3 * y);
    plat_gu_start();
    plat_dcache_writeback_all();
    plat_gu_clut_load(256, clut);
    plat_gu_finish();
}

}  // namespace

using Gu = Headless;

// One-to-one strips of 32 pixels through the colour table, into a draw
// buffer that starts at the picture's offset in the framebuffer.
TEST_F(Gu, EightBitTextureThroughTheColourTableOneToOne)
{
    set_up_engine();
    u16 clut[256];
    set_up_palette(clut);
    fill_fb(FB0, UNTOUCHED);
    const int x_off = 112, y_off = 16;  // a 256x240 picture centred
    plat_gu_start();
    plat_gu_draw_buffer(PLAT_PSM_5650, FB0 + y_off * 512 + x_off, 512);
    for (int x = 0; x < 256; x += 32) {
        auto *v = static_cast<PlatSpriteVertex *>(plat_gu_get_memory(2 * sizeof(PlatSpriteVertex)));
        v[0] = vertex(x, 0, x, 0);
        v[1] = vertex(x + 32, 240, x + 32, 240);
        plat_gu_draw_sprites(v, 2);
    }
    plat_gu_finish();
    plat_gu_sync();

    int wrong = 0;
    for (int y = 0; y < 272; y++) {
        for (int x = 0; x < 512; x++) {
            bool inside = x >= x_off && x < x_off + 256 && y >= y_off && y < y_off + 240;
            u16 want = inside ? clut[TEX8[(y - y_off) * 512 + (x - x_off)]] : UNTOUCHED;
            wrong += FB0[y * 512 + x] != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A picture scaled up: the texels cover exactly the sprite's rectangle, in
// order, none skipped, each over a run of whole pixels as long as the scale
// (rounded down or up). Two 16-bit textures tell the texel column and row
// of every pixel.
TEST_F(Gu, ScaledSpriteCoversItsRectangleWithEvenTexelRuns)
{
    set_up_engine();
    struct Case {
        int u0, u1, v0, v1, x0, x1, y0, y1;
    } cases[] = {
        {0, 8, 0, 4, 10, 26, 20, 32},      // 2x across, 3x down
        {0, 256, 0, 240, 0, 480, 0, 272},  // 256x240 stretched to the screen
        {1, 319, 8, 232, 1, 479, 0, 272},  // 320 wide inset by a pixel, rows cropped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x0 << ".." << c.x1 << " y " << c.y0 << ".." << c.y1);
        static u16 column[272][512], row[272][512];
        for (int pass = 0; pass < 2; pass++) {
            for (int y = 0; y < 240; y++)
                for (int x = 0; x < 320; x++)
                    TEX16[y * 512 + x] = (u16)(0x8000 | (pass == 0 ? x : y));
            fill_fb(FB0, UNTOUCHED);
            plat_gu_start();
            plat_gu_tex_mode(PLAT_PSM_5650);
            plat_gu_tex_image(512, 512, 512, TEX16);
            plat_gu_finish();
            draw(vertex(c.u0, c.v0, c.x0, c.y0), vertex(c.u1, c.v1, c.x1, c.y1));
            std::memcpy(pass == 0 ? column : row, FB0, sizeof column);
        }
        int wrong = 0;
        for (int y = 0; y < 272; y++)
            for (int x = 0; x < 512; x++) {
                bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                wrong += inside != (column[y][x] != UNTOUCHED);
            }
        EXPECT_EQ(wrong, 0);

        // Runs along the first row of the picture, and down its first column.
        auto runs = [](const std::vector<int> &texels, int first, int last) {
            std::vector<int> lengths;
            int expect = first;
            for (int t : texels) {
                if (t == expect) {
                    lengths.push_back(1);
                    expect++;
                } else if (!lengths.empty() && t == expect - 1) {
                    lengths.back()++;
                } else {
                    return std::vector<int>{};  // out of order or skipped
                }
            }
            return expect == last ? lengths : std::vector<int>{};
        };
        std::vector<int> across, down;
        for (int x = c.x0; x < c.x1; x++)
            across.push_back(column[c.y0][x] & 0x1ff);
        for (int y = c.y0; y < c.y1; y++)
            down.push_back(row[y][c.x0] & 0x1ff);
        for (auto [texels, t0, t1, p0, p1] : {std::tuple{across, c.u0, c.u1, c.x0, c.x1},
                                              std::tuple{down, c.v0, c.v1, c.y0, c.y1}}) {
            std::vector<int> lengths = runs(texels, t0, t1);
            ASSERT_EQ((int)lengths.size(), t1 - t0);
            int shortest = (p1 - p0) / (t1 - t0), longest = (p1 - p0 + t1 - t0 - 1) / (t1 - t0);
            for (int len : lengths) {
                EXPECT_GE(len, shortest);
                EXPECT_LE(len, longest);
            }
        }
        // Every row of the picture shows the same columns, every column the
        // same rows.
        for (int y = c.y0; y < c.y1; y++)
            for (int x = c.x0; x < c.x1; x++)
                wrong += column[y][x] != column[c.y0][x] || row[y][x] != row[y][c.x0];
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Gu, SixteenBitTextureIsCopiedAsIs)
{
    set_up_engine();
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            TEX16[y * 512 + x] = (u16)(x * 31 + y * 977);
    fill_fb(FB0, UNTOUCHED);
    plat_gu_start();
    plat_gu_tex_mode(PLAT_PSM_5650);
    plat_gu_tex_image(512, 512, 512, TEX16);
    plat_gu_finish();
    draw(vertex(0, 0, 80, 16), vertex(320, 240, 400, 256));
    int wrong = 0;
    for (int y = 16; y < 256; y++)
        for (int x = 80; x < 400; x++)
            wrong += FB0[y * 512 + x] != TEX16[(y - 16) * 512 + x - 80];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(FB0[16 * 512 + 79], UNTOUCHED);
    EXPECT_EQ(FB0[16 * 512 + 400], UNTOUCHED);
}

TEST_F(Gu, LinearFilterBlendsNeighbouringTexels)
{
    set_up_engine(PLAT_GU_LINEAR);
    u16 clut[256] = {};
    clut[1] = 0x001f;  // full red
    plat_gu_start();
    plat_gu_clut_load(256, clut);
    plat_gu_finish();
    std::memset(TEX8, 0, 512 * 4);
    TEX8[1] = TEX8[512 + 1] = 1;  // black, red, black
    draw(vertex(0, 0, 0, 0), vertex(3, 1, 12, 1));
    // Pixel x samples texel position (x + 0.5) / 4: red rises from the
    // black texel's centre to the red one's (between pixels 5 and 6) and
    // falls again, the same on both sides, never above full.
    int red[12];
    for (int x = 0; x < 12; x++) {
        red[x] = FB0[x] & 0x1f;
        EXPECT_EQ(FB0[x] & ~0x1f, 0) << x;
    }
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(red[1], 0);  // both still left of the black texel's centre
    for (int x = 1; x < 5; x++)
        EXPECT_LT(red[x], red[x + 1]) << x;
    for (int x = 0; x < 6; x++)
        EXPECT_EQ(red[x], red[11 - x]) << x;
    EXPECT_GE(red[5], 26);
}

TEST_F(Gu, DrawingStaysInsideScissorAndVideoMemory)
{
    set_up_engine();
    fill_fb(FB0, UNTOUCHED);
    plat_gu_start();
    plat_gu_disable(PLAT_GU_TEXTURE_2D);
    plat_gu_color(0xff0000ff);  // red, as 0xAABBGGRR
    plat_gu_finish();
    draw(vertex(0, 0, 470, 260), vertex(0, 0, 600, 400));
    EXPECT_EQ(FB0[260 * 512 + 470], 0x001f);
    EXPECT_EQ(FB0[271 * 512 + 479], 0x001f);
    EXPECT_EQ(FB0[260 * 512 + 480], UNTOUCHED);
    EXPECT_EQ(FB0[259 * 512 + 470], UNTOUCHED);

    u16 *last_rows = reinterpret_cast<u16 *>(VRAM + PLAT_VRAM_SIZE - 4 * 1024);
    plat_gu_start();
    plat_gu_draw_buffer(PLAT_PSM_5650, last_rows, 512);
    plat_gu_disable(PLAT_GU_SCISSOR_TEST);
    plat_gu_enable(PLAT_GU_TEXTURE_2D);
    plat_gu_tex_image(512, 512, 512, VRAM + PLAT_VRAM_SIZE - 512);  // runs past the end too
    plat_gu_finish();
    draw(vertex(0, 0, 0, 0), vertex(512, 512, 512, 272));
    plat_gu_copy_image(PLAT_PSM_5650, 0, 0, 480, 272, 480, FB0, 0, 0, 512, last_rows);
    plat_gu_start();
    plat_gu_clear(PLAT_GU_CLEAR_COLOR);
    plat_gu_finish();
    EXPECT_EQ(last_rows[0], 0);
}

// The menu background's copy: a 480-pixel-pitch picture into the top-left
// of a 512-pixel-pitch framebuffer.
TEST_F(Gu, CopyImageChangesPitch)
{
    static u16 picture[480 * 272];
    for (int i = 0; i < 480 * 272; i++)
        picture[i] = (u16)(i * 7);
    fill_fb(FB1, UNTOUCHED);
    plat_gu_start();
    plat_gu_copy_image(PLAT_PSM_5650, 0, 0, 480, 272, 480, picture, 0, 0, 512, FB1);
    plat_gu_finish();
    plat_gu_sync();
    int wrong = 0;
    for (int y = 0; y < 272; y++) {
        for (int x = 0; x < 480; x++)
            wrong += FB1[y * 512 + x] != picture[y * 480 + x];
        wrong += FB1[y * 512 + 480] != UNTOUCHED;
    }
    EXPECT_EQ(wrong, 0);
}

// What the display shows is the framebuffer last set; saved as PNG its
// 5-6-5 pixels come out with red in bits 0-4.
TEST_F(Gu, ShownFramebufferSavesAsPngWithRedInTheLowBits)
{
    fill_fb(FB1, 0);
    for (int x = 0; x < 480; x++) {
        FB1[10 * 512 + x] = 0x001f;  // red
        FB1[11 * 512 + x] = 0x07e0;  // green
        FB1[12 * 512 + x] = 0xf800;  // blue
    }
    int pitch = 0;
    EXPECT_EQ(plat_headless_shown_frame(&pitch), nullptr);
    ASSERT_EQ(plat_display_set_mode(0, 480, 272), 0);
    ASSERT_EQ(plat_display_set_frame_buf(FB1, 512, PLAT_PSM_5650, PLAT_DISPLAY_SET_NEXTFRAME), 0);
    EXPECT_EQ(plat_headless_shown_frame(&pitch), FB1);
    EXPECT_EQ(pitch, 512);
    EXPECT_EQ(plat_headless_frames_shown(), 1u);
    // A framebuffer whose rows would run out of video memory is refused.
    EXPECT_EQ(plat_display_set_frame_buf(VRAM + PLAT_VRAM_SIZE - 1024, 512, PLAT_PSM_5650, 0),
              PLAT_ERR_ILLEGAL_ARG);
    EXPECT_EQ(plat_headless_shown_frame(nullptr), FB1);

    ASSERT_EQ(plat_screenshot("shown.png"), 0);
    Picture pic = read_png("shown.png");
    ASSERT_EQ(pic.width, 480);
    ASSERT_EQ(pic.height, 272);
    const unsigned char *red = pic.at(5, 10), *green = pic.at(5, 11), *blue = pic.at(5, 12), *black = pic.at(5, 0);
    EXPECT_EQ((std::vector<int>{red[0], red[1], red[2]}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{green[0], green[1], green[2]}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{blue[0], blue[1], blue[2]}), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ((std::vector<int>{black[0], black[1], black[2]}), (std::vector<int>{0, 0, 0}));
}
