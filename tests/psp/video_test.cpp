// Video output: the picture's geometry, the colour tables from CRAM, the
// switch to the 16-bit picture after a mid-frame palette change, and the
// blit as the shown framebuffer has it.

#include <algorithm>
#include <cstring>

#include "common/config.h"
#include "core/kesu.h"
#include "core/video/vdp.h"
#include "psp/psp.h"
#include "psp/video.h"
#include "tests/psp/fixture.h"

namespace {

class Video : public Frontend {
protected:
    void SetUp() override
    {
        start();
        current_config.bilinear = 0;
        vid_setup_game();
        clear_screens(1);
    }
    void set_mode(bool h40, bool lines240)
    {
        Kesu.video.reg[12] = h40 ? 0x81 : 0x00;
        Kesu.video.reg[1] = lines240 ? 0x4c : 0x44;
    }
    // Blits, flips and returns what the display shows.
    std::vector<u16> blit_and_show()
    {
        emu_Blit();
        plat_gu_sync();
        psp_video_flip(0);
        return shown_copy();
    }
    // Draws a frame through the line hooks: every line of colour index
    // `index`, with CRAM changed to `changed` before line `change_at`.
    void draw_frame(int lines, u8 index, int change_at = -1, u16 changed = 0)
    {
        emu_FrameStart();
        for (int line = 0; line < lines; line++) {
            if (line == change_at) {
                Kesu.cram[index] = changed;
                Kesu.m.palette_dirty = 1;
            }
            std::memset(KesuDrawLineBuf + 8, index, 320);
            emu_ScanEnd(line, nullptr);
        }
    }
};

struct Geometry {
    float scale, hscale32, hscale40;
    bool h40;
    PlatSpriteVertex a, b;
    int x_off, y_off;
};

TEST_F(Video, PictureGeometryFollowsScaleAndMode)
{
    const Geometry cases[] = {
        // Defaults in H40: 480x288, a pixel inset at each side, 8 rows
        // cropped at the top and the bottom.
        {1.2f, 1.56f, 1.25f, true, {1, 8, 1, 0, 0}, {318, 232, 479, 272, 0}, 0, 0},
        // 1:1 in H32, centred.
        {1.0f, 1.0f, 1.0f, false, {0, 0, 0, 0, 0}, {256, 240, 256, 240, 0}, 112, 16},
        // 1:1 in H40, too narrow for the inset.
        {1.0f, 1.0f, 1.0f, true, {0, 0, 0, 0, 0}, {320, 240, 320, 240, 0}, 80, 16},
        // Defaults in H32: 479.2 rounds to 479, raised to even 480.
        {1.2f, 1.56f, 1.25f, false, {1, 8, 1, 0, 0}, {254, 232, 479, 272, 0}, 0, 0},
        // Wider and taller than the screen: both cropped.
        {1.5f, 1.0f, 1.25f, true, {61, 44, 1, 0, 0}, {258, 196, 479, 272, 0}, 0, 0},
        // Narrower than the screen but scaled up: centred and inset.
        {1.0f, 1.0f, 1.25f, true, {1, 0, 1, 0, 0}, {319, 240, 399, 240, 0}, 40, 16},
    };
    for (const Geometry &g : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << g.scale << " h40 " << g.h40 << " hscale "
                                          << (g.h40 ? g.hscale40 : g.hscale32));
        current_config.scale = g.scale;
        current_config.hscale32 = g.hscale32;
        current_config.hscale40 = g.hscale40;
        set_mode(g.h40, false);
        vid_reset_mode();
        const PlatSpriteVertex &a = picture_sprite[0], &b = picture_sprite[1];
        EXPECT_EQ((std::vector<int>{a.u, a.v, a.x, a.y, b.u, b.v, b.x, b.y}),
                  (std::vector<int>{g.a.u, g.a.v, g.a.x, g.a.y, g.b.u, g.b.v, g.b.x, g.b.y}));
        EXPECT_EQ(picture_offset, (g.y_off * 512 + g.x_off) * 2);
    }
}

TEST_F(Video, OneToOnePictureIsShownCentredWithEveryPixelInPlace)
{
    current_config.scale = current_config.hscale32 = 1.0f;
    set_mode(false, true);
    vid_reset_mode();
    for (int c = 0; c < 64; c++) Kesu.cram[c] = u16(c << 1);  // red levels and beyond
    pal_update(1);
    // Texel (u, v) gets colour index (u + v) & 63.
    for (int v = 0; v < 240; v++)
        for (int u = 0; u < 256; u++) pic8_row(v)[u] = u8((u + v) & 63);
    const std::vector<u16> shown = blit_and_show();
    int wrong = 0;
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 480; x++) {
            const bool inside = x >= 112 && x < 368 && y >= 16 && y < 256;
            const u16 want = inside ? clut[((x - 112) + (y - 16)) & 63] : 0;
            wrong += shown[y * 512 + x] != want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Video, ScaledPictureMapsTheTextureOntoTheScreenAsTheSpriteSays)
{
    set_mode(true, false);
    vid_reset_mode();  // defaults: texels 1-318 x 8-232 over screen 1-479 x 0-272
    Kesu.cram[1] = 0x0eee;
    pal_update(1);
    std::memset(plat_vram() + VRAM_PIC8, 0, 240 * 512);
    for (int v = 104; v < 112; v++) std::memset(pic8_row(v) + 96, 1, 104);  // texels 96-199 x 104-111
    const std::vector<u16> shown = blit_and_show();
    int x0 = 480, x1 = -1, y0 = 272, y1 = -1;
    for (int y = 0; y < 272; y++)
        for (int x = 0; x < 480; x++)
            if (shown[y * 512 + x] == 0xffff) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    // Texel u covers screen x from 1 + (u - 1) * 478 / 317 on.
    auto screen_x = [](double u) { return 1 + (u - 1) * 478.0 / 317.0; };
    auto screen_y = [](double v) { return (v - 8) * 272.0 / 224.0; };
    EXPECT_NEAR(x0, screen_x(96), 1.0);
    EXPECT_NEAR(x1 + 1, screen_x(200), 1.0);
    EXPECT_NEAR(y0, screen_y(104), 1.0);
    EXPECT_NEAR(y1 + 1, screen_y(112), 1.0);
}

TEST_F(Video, ColoursFromCramThroughTheGammaRamps)
{
    struct Case {
        u16 cram;
        int gamma;
        u16 want;
    } cases[] = {
        {0x0000, 0, 0x0000},
        {0x0eee, 0, 0xffff},              // white
        {0x000e, 0, 0x001f},              // full red in bits 0-4
        {0x00e0, 0, 0x07e0},              // full green
        {0x0e00, 0, 0xf800},              // full blue
        {0x0222, 0, u16(5 | 9 << 5 | 5 << 11)},  // level 1: red 5, green 9, blue 5
        {0x0222, -4, 0x0841},             // level 1 is 1 of 31 (green 2 of 63)
        {0x0eee, -4, 0xffdf},             // level 7 is 31 (green's low bit 0)
        {0x0444, 16, u16(21 | 42 << 5 | 21 << 11)},
    };
    for (const Case &c : cases) {
        u16 cram[64] = {c.cram};
        u16 out[64];
        pal_convert_gamma(out, cram, c.gamma);
        EXPECT_EQ(out[0], c.want) << "cram " << std::hex << c.cram << " gamma " << std::dec << c.gamma;
    }
}

TEST_F(Video, ShadowAndHighlightEntriesOnlyInThatMode)
{
    Kesu.cram[0] = 0x0000;
    Kesu.cram[1] = 0x0eee;
    Kesu.cram[2] = 0x0642;  // red 1, green 2, blue 3
    std::fill(clut + 0x40, clut + 0x100, 0x1234);
    clut[0xe0] = 0;
    Kesu.video.reg[12] = 0x81;  // shadow/highlight off
    pal_update(1);
    EXPECT_EQ(clut[0x41], 0x1234);
    EXPECT_EQ(clut[0xe0], 0);
    EXPECT_EQ(Kesu.m.palette_dirty, 0);

    Kesu.video.reg[12] = 0x89;
    pal_update(1);
    EXPECT_EQ(clut[0x40], 0x0000);                 // shadowed black
    EXPECT_EQ(clut[0x41], 0x7bcf);                 // shadowed white: every channel halved
    EXPECT_EQ(clut[0xc1], clut[0x41]);
    EXPECT_EQ(clut[0x80], 0x4208);                 // highlighted black: half of full scale
    EXPECT_EQ(clut[0x81], 0xf79e);                 // highlighted white saturates
    const u16 c = clut[2];
    EXPECT_EQ(clut[0x82], u16(((c & 0xf79e) + 0x4208) & 0xf79e));  // no channel overflows
    EXPECT_EQ(clut[0xe0], 0);
}

TEST_F(Video, MidFramePaletteChangeKeepsEachLineInItsColours)
{
    current_config.scale = current_config.hscale40 = 1.0f;
    set_mode(true, false);
    vid_reset_mode();  // 1:1 at x 80, y 16; 224 lines at texture rows 8-231
    Kesu.cram[5] = 0x000e;
    Kesu.m.palette_dirty = 1;
    draw_frame(224, 5, 100, 0x0e00);
    EXPECT_EQ(mode16, 1);
    std::vector<u16> shown = blit_and_show();
    EXPECT_EQ(shown[(16 + 8 + 99) * 512 + 200], 0x001f);   // line 99: drawn before the change
    EXPECT_EQ(shown[(16 + 8 + 100) * 512 + 200], 0xf800);  // line 100 on: the new colour
    EXPECT_EQ(shown[(16 + 8 + 223) * 512 + 200], 0xf800);
    EXPECT_EQ(shown[(16 + 8) * 512 + 80], 0x001f);
    EXPECT_EQ(shown[(16 + 8 + 223) * 512 + 399], 0xf800);

    // The next frame is 8-bit again, all in the current colours.
    draw_frame(224, 5);
    EXPECT_EQ(mode16, 0);
    shown = blit_and_show();
    EXPECT_EQ(tex16_set, 0);
    EXPECT_EQ(shown[(16 + 8) * 512 + 200], 0xf800);
    EXPECT_EQ(shown[(16 + 8 + 223) * 512 + 200], 0xf800);
    EXPECT_EQ(shown[(16 + 4) * 512 + 200], 0);  // the fill above a 224-line picture is black
}

TEST_F(Video, LinesGoToConsecutiveRowsFromTheTopOrCentred)
{
    for (bool lines240 : {false, true}) {
        set_mode(true, lines240);
        emu_FrameStart();
        const int first = lines240 ? 0 : 8;
        EXPECT_EQ(KesuDrawLineBuf, pic8_guard(first));
        emu_ScanEnd(0, nullptr);
        EXPECT_EQ(KesuDrawLineBuf, pic8_guard(first + 1));
        emu_ScanEnd(1, nullptr);
        EXPECT_EQ(KesuDrawLineBuf, pic8_guard(first + 2));
    }
}

TEST_F(Video, MenuFrameDrawsTheMachinesPictureAndRestoresTheOptions)
{
    set_mode(true, false);
    Kesu.video.reg[7] = 0x02;  // backdrop: colour 2
    Kesu.cram[2] = 0x0e00;     // blue
    KesuOptions |= KOPT_FAST_RENDERER;
    const u32 options = KesuOptions;
    current_config.emu_opt &= ~EOPT_ACC_RENDER;
    render_menu_frame();
    EXPECT_EQ(back_fb[136 * 512 + 240], 0xf800);
    EXPECT_EQ(back_fb[4 * 512 + 240], 0xf800);
    EXPECT_EQ(KesuOptions, options);
    EXPECT_FALSE(current_config.emu_opt & EOPT_ACC_RENDER);
}

TEST_F(Video, ChangingThePictureModeRecomputesTheGeometry)
{
    frame_watch_now.on_frame = [&](int i) {
        if (i == 5) Kesu.video.reg[12] = 0x00;  // the game switches to 32 cells
    };
    run_frames(8);
    EXPECT_EQ(picture_sprite[1].u, 254);  // the H32 defaults
    EXPECT_EQ(picture_sprite[1].x, 479);
}

}  // namespace
