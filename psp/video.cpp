// Video output. The renderers draw 8-bit pixels straight into a picture in
// video memory; the graphics engine shows it through a 256-entry colour
// table as one scaled sprite. When the palette changes while a frame is
// drawn, the frame goes on in a 16-bit picture instead, every line in the
// colours it was drawn with.

#include "psp/video.h"

#include <cstring>

#include "common/config.h"
#include "core/kesu.h"
#include "core/frontend.h"
#include "core/video/vdp.h"
#include "platform/platform.h"
#include "psp/psp.h"

alignas(16) u16 clut[256];
int clut_dirty;
int mode16;
int tex16_set;
PlatSpriteVertex picture_sprite[2];
int picture_offset;

namespace {

// Ramps of gamma -4..16: a 3-bit CRAM level to a 5-bit output level.
constexpr u8 gamma_ramps[21][8] = {
    {0, 1, 6, 11, 16, 21, 26, 31},  {0, 2, 7, 12, 16, 21, 26, 31},  {0, 3, 7, 12, 17, 22, 26, 31},
    {0, 4, 8, 13, 17, 22, 26, 31},  {0, 5, 10, 15, 16, 21, 26, 31}, {0, 6, 10, 15, 19, 23, 27, 31},
    {0, 7, 11, 15, 19, 23, 27, 31}, {0, 8, 12, 16, 19, 23, 27, 31}, {0, 9, 12, 16, 20, 24, 27, 31},
    {0, 10, 13, 17, 20, 24, 27, 31}, {0, 10, 14, 17, 21, 24, 28, 31}, {0, 11, 15, 18, 21, 24, 28, 31},
    {0, 12, 15, 18, 22, 25, 28, 31}, {0, 13, 16, 19, 22, 25, 28, 31}, {0, 14, 17, 20, 22, 25, 28, 31},
    {0, 15, 17, 20, 23, 26, 28, 31}, {0, 16, 18, 21, 23, 26, 28, 31}, {0, 16, 19, 21, 24, 26, 29, 31},
    {0, 17, 20, 22, 24, 26, 29, 31}, {0, 18, 20, 22, 25, 27, 29, 31}, {0, 19, 21, 23, 25, 27, 29, 31},
};

bool h40_mode() { return Kesu.video.reg[12] & 1; }
bool lines240_mode() { return Kesu.video.reg[1] & 8; }
int picture_width() { return h40_mode() ? 320 : 256; }
// The texture row of the picture's first line: a 224-line picture is
// centred in the 240 rows.
int first_row() { return lines240_mode() ? 0 : 8; }

void set_texture8()
{
    plat_gu_clut_mode(PLAT_PSM_5650, 0, 0xff, 0);
    plat_gu_tex_mode(PLAT_PSM_T8);
    plat_gu_tex_image(512, 512, PIC_PITCH, pic8_row(0));
}

// Fills rows [from, to) of the 8-bit picture over width pixels.
void fill_rows(int from, int to, int width)
{
    for (int r = from; r < to; r++) std::memset(pic8_row(r), PIXEL_FILL, width);
}

}  // namespace

u8 *pic8_row(int r) { return plat_vram() + VRAM_PIC8 + 16 + PIC_PITCH * r; }
u8 *pic8_guard(int r) { return plat_vram() + VRAM_PIC8 + 8 + PIC_PITCH * r; }
u16 *pic16_row(int r) { return reinterpret_cast<u16 *>(plat_vram() + VRAM_PIC16) + PIC_PITCH * r; }

void pal_convert_gamma(u16 *dst, const u16 *cram, int gamma)
{
    const u8 *ramp = gamma_ramps[gamma + 4];
    for (int i = 0; i < 64; i++) {
        const u32 r = (cram[i] >> 1) & 7, g = (cram[i] >> 5) & 7, b = (cram[i] >> 9) & 7;
        u32 r5, g6, b5;
        if (gamma == 0) {
            r5 = (r << 2) | (r & 3);
            g6 = (g << 3) | g;
            b5 = (b << 2) | (b & 3);
        } else {
            r5 = ramp[r];
            g6 = u32(ramp[g]) << 1;
            b5 = ramp[b];
        }
        dst[i] = u16(r5 | g6 << 5 | b5 << 11);
    }
}

void pal_update(int with_sh)
{
    pal_convert_gamma(clut, Kesu.cram, current_config.gamma);
    if (with_sh && (Kesu.video.reg[12] & 8)) {
        for (int i = 0; i < 64; i++) {
            const u32 c = clut[i];
            // Shadow: every channel halved within its field.
            clut[0x40 + i] = clut[0xc0 + i] = u16((c >> 1) & 0x7bcf);
            // Highlight: every channel's low bit dropped, half of full scale
            // added, a channel that overflows saturated.
            u32 h = (c & 0xf79e) + 0x4208;
            if (h & 0x20) h = (h & ~0x1fu) | 0x1e;
            if (h & 0x800) h = (h & ~0x7e0u) | (0x3c << 5);
            if (h & 0x10000) h = (h & ~0xf800u) | (0x1e << 11);
            clut[0x80 + i] = u16(h & 0xf79e);
        }
        clut[PIXEL_FILL] = 0;
    }
    clut_dirty = 1;
    Kesu.m.palette_dirty = 0;
}

void emu_FrameStart(void)
{
    KesuDrawLineBuf = pic8_guard(first_row());
    mode16 = 0;
    if (Kesu.m.palette_dirty) pal_update(1);
}

int emu_ScanEnd(int line, void *)
{
    const int row = line + first_row();
    const unsigned width = (unsigned)picture_width();
    if (!Kesu.m.palette_dirty) {
        if (!mode16) KesuDrawLineBuf = pic8_guard(row + 1);
        else convert_line_8to16(pic16_row(row), KesuDrawLineBuf + 8, clut, width);
        return 0;
    }
    if (!mode16) {
        // The rows drawn so far keep the colours they were drawn with.
        for (int r = first_row(); r < row; r++) convert_line_8to16(pic16_row(r), pic8_row(r), clut, width);
        mode16 = 1;
    }
    pal_update(1);
    convert_line_8to16(pic16_row(row), KesuDrawLineBuf + 8, clut, width);
    return 0;
}

void vid_reset_mode(void)
{
    const int tex_w = picture_width();
    const float hscale = h40_mode() ? current_config.hscale40 : current_config.hscale32;
    int h = (int)(current_config.scale * 240 + 0.5f);
    int w = (int)(current_config.scale * (float)tex_w * hscale + 0.5f);
    h += h & 1;
    w += w & 1;

    int x0 = 0, x1, u0, u1, x_off = 0;
    if (w < PLAT_SCREEN_WIDTH) {
        x_off = w / 2 < 240 ? 240 - w / 2 : 0;
        u0 = 0;
        u1 = tex_w;
        x1 = w;
    } else {
        const int crop = (w - PLAT_SCREEN_WIDTH) / 2;
        u0 = crop;
        u1 = tex_w - crop - 1;
        x1 = PLAT_SCREEN_WIDTH;
    }
    int y1, v0, v1, y_off = 0;
    if (h < PLAT_SCREEN_HEIGHT) {
        y_off = h / 2 < 136 ? 136 - h / 2 : 0;
        v0 = 0;
        v1 = PIC_ROWS;
        y1 = h;
    } else {
        const int crop = (h - PLAT_SCREEN_HEIGHT) / 2;
        v0 = crop;
        v1 = PIC_ROWS - crop;
        y1 = PLAT_SCREEN_HEIGHT;
    }
    // A picture scaled up horizontally loses a pixel at each side, where
    // filtering would blend in what lies beside the picture.
    if (w >= 321) {
        x0++;
        x1--;
        u0++;
        u1--;
    }
    picture_sprite[0] = {s16(u0), s16(v0), s16(x0), 0, 0};
    picture_sprite[1] = {s16(u1), s16(v1), s16(x1), s16(y1), 0};
    picture_offset = (y_off * FB_PITCH + x_off) * 2;
}

void vid_setup_game(void)
{
    plat_gu_sync();
    plat_gu_start();
    set_texture8();
    plat_gu_tex_func(PLAT_GU_TFX_REPLACE, PLAT_GU_TCC_RGB);
    const int filter = current_config.bilinear == 1 ? PLAT_GU_LINEAR : PLAT_GU_NEAREST;
    plat_gu_tex_filter(filter, filter);
    plat_gu_tex_scale(1, 1);
    plat_gu_tex_offset(0, 0);
    KesuDrawSetOutput(-1);
    KesuFastFrameBuf = pic8_guard(0);
    Kesu.m.palette_dirty = 1;
    mode16 = tex16_set = 0;
    KesuDrawScanEnd = emu_ScanEnd;
    clut[PIXEL_FILL] = 0;
    plat_gu_finish();
    vid_reset_mode();
    plat_gu_sync();
}

void emu_Blit(void)
{
    const bool fast = KesuOptions & KOPT_FAST_RENDERER;
    // The fast renderer draws 224 lines at rows 8-231.
    if (fast) {
        fill_rows(0, 8, 320);
        fill_rows(232, PIC_ROWS, 320);
    }

    plat_gu_sync();
    plat_gu_start();
    plat_gu_draw_buffer(PLAT_PSM_5650, reinterpret_cast<u8 *>(back_fb) + picture_offset, FB_PITCH);
    if (mode16) {
        if (!tex16_set) {
            plat_gu_tex_mode(PLAT_PSM_5650);
            plat_gu_tex_image(512, 512, PIC_PITCH, pic16_row(0));
            tex16_set = 1;
        }
    } else {
        if (tex16_set) {
            set_texture8();
            tex16_set = 0;
        }
        if (fast && Kesu.m.palette_dirty) pal_update(0);
        plat_dcache_writeback_all();
        if (clut_dirty) {
            plat_gu_clut_load(256, clut);
            clut_dirty = 0;
        }
    }

    const PlatSpriteVertex &a = picture_sprite[0], &b = picture_sprite[1];
    if (a.u == 0 && a.x == 0 && b.u == b.x) {
        // Drawn 1:1 in strips 32 pixels wide, which keeps the engine's
        // texture reads local.
        for (int x = 0; x < b.x; x += 32) {
            auto *v = static_cast<PlatSpriteVertex *>(plat_gu_get_memory(2 * sizeof(PlatSpriteVertex)));
            if (!v) break;
            const s16 end = s16(x + 32 < b.x ? x + 32 : b.x);
            v[0] = {s16(x), a.v, s16(x), a.y, 0};
            v[1] = {end, b.v, end, b.y, 0};
            plat_gu_draw_sprites(v, 2);
        }
    } else {
        plat_gu_draw_sprites(picture_sprite, 2);
    }
    plat_gu_finish();
}

void render_menu_frame(void)
{
    const u32 options = KesuOptions, emu_opt = current_config.emu_opt;
    KesuOptions = (KesuOptions & ~KOPT_FAST_RENDERER) | KOPT_MENU_PREVIEW | KOPT_ACC_SPRITES;
    current_config.emu_opt |= EOPT_ACC_RENDER;

    vid_setup_game();
    u8 *pic8 = plat_vram() + VRAM_PIC8;
    std::memset(pic8, PIXEL_FILL, 8 * PIC_PITCH);
    std::memset(pic8 + 232 * PIC_PITCH, PIXEL_FILL, 8 * PIC_PITCH);
    std::memset(reinterpret_cast<u8 *>(back_fb) + STATUS_ROW_OFFSET, 0, STATUS_ROW_BYTES);

    KesuDrawSetOutput(-1);
    KesuDrawScanEnd = emu_ScanEnd;
    emu_FrameStart();
    KesuDrawFrameOnly();
    emu_Blit();
    plat_gu_sync();

    KesuOptions = options;
    current_config.emu_opt = emu_opt;
}

void clear_screens(int all)
{
    if (all) {
        std::memset(back_fb, 0, FB_PITCH * PLAT_SCREEN_HEIGHT * 2);
        psp_video_flip(0);
        std::memset(back_fb, 0, FB_PITCH * PLAT_SCREEN_HEIGHT * 2);
        std::memset(plat_vram() + VRAM_PIC8, PIXEL_FILL, PIC_ROWS * PIC_PITCH);
        std::memset(pic16_row(0), 0, PIC_ROWS * PIC_PITCH * 2);
    } else {
        for (int i = 0; i < 2; i++)
            std::memset(reinterpret_cast<u8 *>(psp_fb(i)) + STATUS_ROW_OFFSET, 0, STATUS_ROW_BYTES);
    }
}
