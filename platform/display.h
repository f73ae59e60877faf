#pragma once
// Video memory and the display: which framebuffer the 480x272 screen shows,
// and the vertical blank.
//
// Pixels are 16-bit 5-6-5 with red in bits 0-4, green in bits 5-10 and blue
// in bits 11-15. Framebuffers, textures and the depth buffer live in video
// memory, a 2 MiB block; every pointer passed to the display and to the
// graphics engine (gu.h) is an ordinary pointer into it.

#include "core/types.h"

constexpr u32 PLAT_VRAM_SIZE = 0x200000;
constexpr int PLAT_SCREEN_WIDTH = 480;
constexpr int PLAT_SCREEN_HEIGHT = 272;

// Start of video memory (zeroed at start-up).
u8 *plat_vram(void);

// Pixel formats of framebuffers and textures.
constexpr int PLAT_PSM_5650 = 0;  // 16-bit 5-6-5
constexpr int PLAT_PSM_T8 = 5;    // 8-bit index into the colour table

// When plat_display_set_frame_buf takes effect.
constexpr int PLAT_DISPLAY_SET_IMMEDIATE = 0;
constexpr int PLAT_DISPLAY_SET_NEXTFRAME = 1;

// The vertical blank is the stand-in's own tick of 60000/1001 Hz (59.94).
constexpr u32 PLAT_VBLANK_NUM_US = 1001000;  // one tick lasts NUM / DEN microseconds
constexpr u32 PLAT_VBLANK_DEN = 60;

// Sets the LCD mode (0) and size; only 480x272 is accepted. In windowed mode
// this opens the window.
int plat_display_set_mode(int mode, int width, int height);

// Shows the framebuffer at top (pitch in pixels, PLAT_PSM_5650 only);
// top = NULL shows black. The stand-in shows a whole frame at once, so both
// sync modes switch at the call. Returns 0, or PLAT_ERR_ILLEGAL_ARG when the
// 272 rows do not lie inside video memory.
int plat_display_set_frame_buf(void *top, int pitch, int format, int sync);

// Blocks until the start of the next vertical blank.
int plat_display_wait_vblank_start(void);
