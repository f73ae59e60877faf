#pragma once
// The graphics engine's display lists as the frontend uses them: a 5-6-5
// draw buffer in video memory, an 8-bit texture through a 256-entry colour
// table or a 16-bit texture, textured sprites in screen coordinates
// (scaled, nearest or linear filtering), image copies and clears.
//
// A list begins with plat_gu_start and ends with plat_gu_finish. The
// stand-in's engine carries out each command as it is given, so a finished
// list is complete at once and plat_gu_sync returns at once; callers still
// follow the start / finish / sync protocol.
//
// Coordinates of sprites, clears and the scissor are pixels from the draw
// buffer's start. Nothing is ever written outside video memory.

#include "core/types.h"

void plat_gu_init(void);
void plat_gu_term(void);

void plat_gu_start(void);
int plat_gu_finish(void);
// Waits until the engine has carried out every finished list.
int plat_gu_sync(void);
// Memory inside the current list (e.g. for vertices), valid until the next
// plat_gu_start; 16-byte aligned. NULL when the list's 256 KiB are used up.
void *plat_gu_get_memory(int size);

// Buffers. pitch is in pixels.
void plat_gu_draw_buffer(int format, void *fbp, int pitch);
void plat_gu_disp_buffer(int width, int height, void *fbp, int pitch);
void plat_gu_depth_buffer(void *zbp, int pitch);
// Turns the display on: it shows the display buffer (display.h).
void plat_gu_display(int on);

// Clears the scissor rectangle of the draw buffer (colour 0) and of the
// depth buffer (depth 0).
constexpr int PLAT_GU_CLEAR_COLOR = 1;
constexpr int PLAT_GU_CLEAR_DEPTH = 4;
void plat_gu_clear(int flags);

// Drawing state. Screen offset, viewport and depth range only concern
// transformed vertices, and the depth settings only depth tests; the
// stand-in draws 2D sprites without depth and keeps them as given.
void plat_gu_offset(u32 x, u32 y);
void plat_gu_viewport(int cx, int cy, int width, int height);
void plat_gu_depth_range(int near_z, int far_z);
void plat_gu_depth_mask(int mask);
constexpr int PLAT_GU_CW = 1;
constexpr int PLAT_GU_CCW = 0;
void plat_gu_front_face(int order);
// Drawing is limited to x0 <= x < x1, y0 <= y < y1 while the scissor test
// is on.
void plat_gu_scissor(int x0, int y0, int x1, int y1);

constexpr int PLAT_GU_SCISSOR_TEST = 2;
constexpr int PLAT_GU_DEPTH_TEST = 3;
constexpr int PLAT_GU_TEXTURE_2D = 9;
void plat_gu_enable(int state);
void plat_gu_disable(int state);

// Colours are 32-bit 0xAABBGGRR. Untextured sprites are filled with the
// colour; textured ones replace the pixel with the texel's colour.
void plat_gu_ambient_color(u32 color);
void plat_gu_color(u32 color);
constexpr int PLAT_GU_TFX_REPLACE = 3;
constexpr int PLAT_GU_TCC_RGB = 0;
void plat_gu_tex_func(int func, int component);

// Textures: PLAT_PSM_T8 (through the colour table) or PLAT_PSM_5650.
void plat_gu_tex_mode(int format);
// width and height of the texture (at most 512), pitch in pixels; texel
// coordinates outside the texture are clamped to its edge.
void plat_gu_tex_image(int width, int height, int pitch, const void *tbp);
constexpr int PLAT_GU_NEAREST = 0;
constexpr int PLAT_GU_LINEAR = 1;
void plat_gu_tex_filter(int min_filter, int mag_filter);
// Scale and offset of texture coordinates apply to transformed vertices
// only; sprites give texel coordinates.
void plat_gu_tex_scale(float u, float v);
void plat_gu_tex_offset(float u, float v);

// Colour table: an index i of an 8-bit texel selects entry
// ((i >> shift) & mask) | (start << 4). Only PLAT_PSM_5650 entries.
void plat_gu_clut_mode(int format, int shift, int mask, int start);
// Copies `entries` (at most 256) colours from table into the engine.
void plat_gu_clut_load(int entries, const void *table);

// A sprite is two vertices, the opposite corners: the pixels from (x0, y0)
// up to but not including (x1, y1) get the texels from (u0, v0) to (u1, v1),
// each pixel the texel under its centre.
struct PlatSpriteVertex {
    s16 u, v;
    s16 x, y, z;
};
static_assert(sizeof(PlatSpriteVertex) == 10, "two 16-bit texel and three 16-bit screen coordinates");

// Draws vertex_count / 2 sprites.
void plat_gu_draw_sprites(const PlatSpriteVertex *vertices, int vertex_count);

// Copies a width x height block of 16-bit pixels from (sx, sy) of src to
// (dx, dy) of dst; pitches in pixels.
void plat_gu_copy_image(int format, int sx, int sy, int width, int height, int src_pitch,
                        const void *src, int dx, int dy, int dst_pitch, void *dst);
