#pragma once
// Video output: the 8-bit picture the renderers draw into, its colour
// table from CRAM, the 16-bit picture after a mid-frame palette change,
// the picture's place and size on the screen, and the blit.

#include "core/types.h"
#include "platform/gu.h"

// Video memory beside the framebuffers (psp/psp.h).
constexpr u32 VRAM_PIC8 = 0xcc000;   // 240 rows of 512 bytes: 8 guard pixels, then the picture
constexpr u32 VRAM_PIC16 = 0xea000;  // 240 rows of 512 5-6-5 pixels
constexpr int PIC_ROWS = 240;
constexpr int PIC_PITCH = 512;
constexpr u8 PIXEL_FILL = 0xe0;      // what no renderer writes; its colour is black

// Row r of the 8-bit picture at its first pixel, and at its guard start
// (where the line renderer's output pointer points).
u8 *pic8_row(int r);
u8 *pic8_guard(int r);
u16 *pic16_row(int r);

// 5-6-5 colours (red in bits 0-4) for the 8-bit pixel byte.
extern u16 clut[256];
extern int clut_dirty;
extern int mode16;     // this frame is shown from the 16-bit picture
extern int tex16_set;  // the engine has the 16-bit picture as texture
// The picture as one sprite: texel and screen coordinates from the draw
// origin, which lies picture_offset bytes into a framebuffer.
extern PlatSpriteVertex picture_sprite[2];
extern int picture_offset;

void vid_setup_game(void);
void vid_reset_mode(void);
// The 64 CRAM colours as 5-6-5 through the gamma ramp (-4..16; 0 plain).
void pal_convert_gamma(u16 *dst, const u16 *cram, int gamma);
void pal_update(int with_sh);
void emu_FrameStart(void);
// The core's KesuDrawScanEnd hook; no lines are skipped.
int emu_ScanEnd(int line, void *dest);
void emu_Blit(void);
void render_menu_frame(void);
void clear_screens(int all);
