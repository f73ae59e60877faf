// The graphics engine: a software rasteriser for the commands the frontend
// gives, carried out as they come. It writes only inside video memory and
// reads textures inside video memory only up to its end.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/gu.h"
#include "platform/internal.h"

namespace {

constexpr size_t LIST_MEMORY = 256 * 1024;

struct Rect {
    int x0, y0, x1, y1;  // x1, y1 excluded
};

struct Engine {
    bool in_list = false;
    std::vector<u8> list_memory = std::vector<u8>(LIST_MEMORY + 16);
    size_t list_used = 0;

    u16 *draw = nullptr;
    int draw_pitch = 512;
    bool draw_ok = false;  // a 5-6-5 buffer in video memory
    u16 *depth = nullptr;
    int depth_pitch = 512;
    void *disp = nullptr;
    int disp_pitch = 512;
    bool display_on = false;

    Rect scissor{0, 0, PLAT_SCREEN_WIDTH, PLAT_SCREEN_HEIGHT};
    bool scissor_test = false, depth_test = false, texture_2d = false;
    u32 color = 0xffffffff, ambient = 0xffffffff;
    int tex_func = PLAT_GU_TFX_REPLACE, tex_component = PLAT_GU_TCC_RGB;
    u32 offset_x = 0, offset_y = 0;
    int viewport[4] = {};
    int depth_range[2] = {};
    int depth_mask = 0, front_face = PLAT_GU_CW;
    float tex_scale[2] = {1, 1}, tex_offset[2] = {0, 0};

    int tex_format = PLAT_PSM_5650;
    const u8 *tex = nullptr;
    int tex_w = 0, tex_h = 0, tex_pitch = 0;
    int min_filter = PLAT_GU_NEAREST, mag_filter = PLAT_GU_NEAREST;

    int clut_shift = 0, clut_mask = 0xff, clut_start = 0;
    u16 clut[256] = {};
    u16 lut[256] = {};  // 8-bit texel to colour, through the mode's shift, mask and start
};

Engine g_gu;

u8 *vram_begin() { return plat_vram(); }

bool in_vram(const void *p)
{
    auto at = reinterpret_cast<uintptr_t>(p), begin = reinterpret_cast<uintptr_t>(vram_begin());
    return at >= begin && at - begin < PLAT_VRAM_SIZE;
}

// A colour 0xAABBGGRR as a 5-6-5 pixel (red in the low bits).
u16 to_565(u32 abgr)
{
    u32 r = abgr & 0xff, g = (abgr >> 8) & 0xff, b = (abgr >> 16) & 0xff;
    return (u16)((r >> 3) | ((g >> 2) << 5) | ((b >> 3) << 11));
}

// Byte offset of p from the start of video memory (meaningful when p lies
// inside it).
long vram_offset(const void *p)
{
    return (long)(static_cast<const u8 *>(p) - vram_begin());
}

// The pixels of row y of a buffer in video memory that may be written
// within [x0, x1): narrows x1 so that the row stays inside. Works on
// offsets, so that no pointer outside video memory is ever formed.
u16 *clip_row(u16 *buffer, int pitch, int y, int x0, int &x1)
{
    long row = vram_offset(buffer) + (long)y * pitch * 2;
    if (row < 0 || row >= (long)PLAT_VRAM_SIZE)
        return nullptr;
    long room = ((long)PLAT_VRAM_SIZE - row) / 2;
    if (x1 > room)
        x1 = (int)room;
    return x0 < x1 ? reinterpret_cast<u16 *>(vram_begin() + row) : nullptr;
}

// The drawing area of the draw buffer: its own pitch wide, the scissor when
// the test is on.
Rect draw_area()
{
    Rect r{0, 0, g_gu.draw_pitch, 4096};
    if (g_gu.scissor_test) {
        r.x0 = std::max(r.x0, g_gu.scissor.x0);
        r.y0 = std::max(r.y0, g_gu.scissor.y0);
        r.x1 = std::min(r.x1, g_gu.scissor.x1);
        r.y1 = std::min(r.y1, g_gu.scissor.y1);
    }
    return r;
}

// Rebuilds the table from an 8-bit texel straight to its colour.
void update_lut()
{
    for (int i = 0; i < 256; i++)
        g_gu.lut[i] = g_gu.clut[(((i >> g_gu.clut_shift) & g_gu.clut_mask) | (g_gu.clut_start << 4)) & 0xff];
}

int texel_bytes()
{
    return g_gu.tex_format == PLAT_PSM_T8 ? 1 : 2;
}

// Whether the whole of texture row v lies where it may be read.
bool texture_row_readable(int v)
{
    if (!in_vram(g_gu.tex))
        return true;  // outside video memory the caller vouches for the texture
    long end = vram_offset(g_gu.tex) + ((long)v * g_gu.tex_pitch + g_gu.tex_w) * texel_bytes();
    return end <= (long)PLAT_VRAM_SIZE;
}

const u8 *texture_row(int v)
{
    return g_gu.tex + (long)v * g_gu.tex_pitch * texel_bytes();
}

// Texel u of a readable texture row, u inside the texture.
template <bool EIGHT_BIT>
u16 fetch(const u8 *row, int u)
{
    if constexpr (EIGHT_BIT) {
        return g_gu.lut[row[u]];
    } else {
        u16 c;
        std::memcpy(&c, row + 2 * u, 2);
        return c;
    }
}

// Texel (u, v) with u and v clamped to the texture; 0 where it is not
// readable. The careful path for rows that reach an edge.
u16 texel(int u, int v)
{
    u = std::clamp(u, 0, g_gu.tex_w - 1);
    v = std::clamp(v, 0, g_gu.tex_h - 1);
    long at = ((long)v * g_gu.tex_pitch + u) * texel_bytes();
    if (in_vram(g_gu.tex) && vram_offset(g_gu.tex) + at + texel_bytes() > (long)PLAT_VRAM_SIZE)
        return 0;
    return g_gu.tex_format == PLAT_PSM_T8 ? fetch<true>(g_gu.tex, (int)at) : fetch<false>(g_gu.tex + at, 0);
}

// Linear filtering blends the three channels of a 5-6-5 colour at once:
// spread apart as 0x07e0f81f each has room for a 5-bit weight.
u32 spread(u16 c)
{
    return (c | ((u32)c << 16)) & 0x07e0f81fu;
}

u32 blend(u32 a, u32 b, u32 weight)  // weight of b, 0-32
{
    return ((a * (32 - weight) + b * weight) >> 5) & 0x07e0f81fu;
}

u16 pack(u32 s)
{
    return (u16)(s | (s >> 16));
}

int floor16(s64 f)  // integer part of a 16.16 value, rounded down
{
    return (int)(f >> 16);
}

u32 weight16(s64 f)  // fraction of a 16.16 value as a weight of 32
{
    return (u32)((f & 0xffff) >> 11);
}

// One row of a sprite with nearest texels: pixels [x0, x1) of out, texel
// column u (16.16, + du per pixel), texel row v. Texels inside the texture
// of a readable row are fetched directly, the rest through texel().
template <bool EIGHT_BIT>
void nearest_row(u16 *out, int x0, int x1, s64 u, s64 du, int v)
{
    const u8 *row = texture_row_readable(v) ? texture_row(v) : nullptr;
    int first = floor16(u), last = floor16(u + (x1 - x0 - 1) * du);
    if (row && std::min(first, last) >= 0 && std::max(first, last) < g_gu.tex_w) {
        // The usual case: the whole row inside the texture.
        u16 *__restrict to = out;
        const u16 *__restrict lut = g_gu.lut;
        for (int x = x0; x < x1; x++, u += du) {
            if constexpr (EIGHT_BIT) {
                to[x] = lut[row[u >> 16]];
            } else {
                to[x] = fetch<false>(row, (int)(u >> 16));
            }
        }
        return;
    }
    unsigned width = (unsigned)g_gu.tex_w;
    for (int x = x0; x < x1; x++, u += du) {
        int iu = floor16(u);
        out[x] = row && (unsigned)iu < width ? fetch<EIGHT_BIT>(row, iu) : texel(iu, v);
    }
}

// One row with linear filtering: each pixel blends the four texels around
// its sampling point (u, v in 16.16, already moved back by half a texel).
template <bool EIGHT_BIT>
void linear_row(u16 *out, int x0, int x1, s64 u, s64 du, s64 v)
{
    int iv = floor16(v);
    bool inside = iv >= 0 && iv + 1 < g_gu.tex_h && texture_row_readable(iv + 1);
    const u8 *top = inside ? texture_row(iv) : nullptr, *bottom = inside ? texture_row(iv + 1) : nullptr;
    unsigned last_pair = (unsigned)g_gu.tex_w - 1;
    u32 wv = weight16(v);
    for (int x = x0; x < x1; x++, u += du) {
        int iu = floor16(u);
        u32 wu = weight16(u);
        u32 t, b;
        if (inside && (unsigned)iu < last_pair) {
            t = blend(spread(fetch<EIGHT_BIT>(top, iu)), spread(fetch<EIGHT_BIT>(top, iu + 1)), wu);
            b = blend(spread(fetch<EIGHT_BIT>(bottom, iu)), spread(fetch<EIGHT_BIT>(bottom, iu + 1)), wu);
        } else {
            t = blend(spread(texel(iu, iv)), spread(texel(iu + 1, iv)), wu);
            b = blend(spread(texel(iu, iv + 1)), spread(texel(iu + 1, iv + 1)), wu);
        }
        out[x] = pack(blend(t, b, wv));
    }
}

void draw_sprite(const PlatSpriteVertex &a, const PlatSpriteVertex &b)
{
    int x0 = a.x, x1 = b.x, y0 = a.y, y1 = b.y;
    int u0 = a.u, u1 = b.u, v0 = a.v, v1 = b.v;
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(u0, u1);
    }
    if (y1 < y0) {
        std::swap(y0, y1);
        std::swap(v0, v1);
    }
    if (x0 == x1 || y0 == y1)
        return;
    // Texel steps per pixel in 16.16; each pixel takes the texel under its
    // centre.
    s64 du = ((s64)(u1 - u0) << 16) / (x1 - x0);
    s64 dv = ((s64)(v1 - v0) << 16) / (y1 - y0);
    Rect area = draw_area();
    int cx0 = std::max(x0, area.x0), cx1 = std::min(x1, area.x1);
    int cy0 = std::max(y0, area.y0), cy1 = std::min(y1, area.y1);
    bool textured = g_gu.texture_2d && g_gu.tex && g_gu.tex_w > 0 && g_gu.tex_h > 0;
    bool minifying = std::abs(du) > 0x10000 || std::abs(dv) > 0x10000;
    bool linear = (minifying ? g_gu.min_filter : g_gu.mag_filter) == PLAT_GU_LINEAR;
    bool eight_bit = g_gu.tex_format == PLAT_PSM_T8;
    u16 fill = to_565(g_gu.color);
    for (int y = cy0; y < cy1; y++) {
        int end = cx1;
        u16 *row = clip_row(g_gu.draw, g_gu.draw_pitch, y, cx0, end);
        if (!row)
            continue;
        if (!textured) {
            std::fill(row + cx0, row + end, fill);
            continue;
        }
        s64 v = ((s64)v0 << 16) + (y - y0) * dv + dv / 2;
        s64 u = ((s64)u0 << 16) + (cx0 - x0) * du + du / 2;
        if (!linear) {
            int tv = std::clamp(floor16(v), 0, g_gu.tex_h - 1);
            eight_bit ? nearest_row<true>(row, cx0, end, u, du, tv) : nearest_row<false>(row, cx0, end, u, du, tv);
        } else {
            eight_bit ? linear_row<true>(row, cx0, end, u - 0x8000, du, v - 0x8000)
                      : linear_row<false>(row, cx0, end, u - 0x8000, du, v - 0x8000);
        }
    }
}

}  // namespace

void plat_gu_init(void)
{
    g_gu = Engine{};
}

void plat_gu_term(void)
{
    g_gu.in_list = false;
}

void plat_gu_start(void)
{
    g_gu.in_list = true;
    g_gu.list_used = 0;
}

int plat_gu_finish(void)
{
    g_gu.in_list = false;
    return 0;
}

int plat_gu_sync(void)
{
    // Every command has been carried out already.
    return 0;
}

void *plat_gu_get_memory(int size)
{
    if (size < 0)
        return nullptr;
    size_t rounded = ((size_t)size + 15) & ~(size_t)15;
    if (rounded > LIST_MEMORY - g_gu.list_used)
        return nullptr;
    u8 *base = g_gu.list_memory.data();
    u8 *aligned = base + ((16 - ((uintptr_t)base & 15)) & 15);
    void *p = aligned + g_gu.list_used;
    g_gu.list_used += rounded;
    return p;
}

void plat_gu_draw_buffer(int format, void *fbp, int pitch)
{
    g_gu.draw = static_cast<u16 *>(fbp);
    g_gu.draw_pitch = pitch;
    g_gu.draw_ok = format == PLAT_PSM_5650 && in_vram(fbp) && pitch > 0 && pitch <= 1024 &&
                   ((uintptr_t)fbp & 1) == 0;
}

void plat_gu_disp_buffer(int width, int height, void *fbp, int pitch)
{
    (void)width;
    (void)height;
    g_gu.disp = fbp;
    g_gu.disp_pitch = pitch;
    if (g_gu.display_on)
        plat_display_set_frame_buf(fbp, pitch, PLAT_PSM_5650, PLAT_DISPLAY_SET_NEXTFRAME);
}

void plat_gu_depth_buffer(void *zbp, int pitch)
{
    g_gu.depth = in_vram(zbp) && ((uintptr_t)zbp & 1) == 0 ? static_cast<u16 *>(zbp) : nullptr;
    g_gu.depth_pitch = pitch;
}

void plat_gu_display(int on)
{
    g_gu.display_on = on != 0;
    if (on && g_gu.disp)
        plat_display_set_frame_buf(g_gu.disp, g_gu.disp_pitch, PLAT_PSM_5650, PLAT_DISPLAY_SET_NEXTFRAME);
}

void plat_gu_clear(int flags)
{
    // The area cleared is the scissor rectangle, within the buffer's pitch.
    Rect area = g_gu.scissor;
    area.x1 = std::min(area.x1, g_gu.draw_pitch);
    for (int y = area.y0; y < area.y1; y++) {
        if ((flags & PLAT_GU_CLEAR_COLOR) && g_gu.draw_ok) {
            int end = area.x1;
            if (u16 *row = clip_row(g_gu.draw, g_gu.draw_pitch, y, area.x0, end))
                std::fill(row + area.x0, row + end, 0);
        }
        if ((flags & PLAT_GU_CLEAR_DEPTH) && g_gu.depth) {
            int end = std::min(area.x1, g_gu.depth_pitch);
            if (u16 *row = clip_row(g_gu.depth, g_gu.depth_pitch, y, area.x0, end))
                std::fill(row + area.x0, row + end, 0);
        }
    }
}

void plat_gu_offset(u32 x, u32 y)
{
    g_gu.offset_x = x;
    g_gu.offset_y = y;
}

void plat_gu_viewport(int cx, int cy, int width, int height)
{
    g_gu.viewport[0] = cx;
    g_gu.viewport[1] = cy;
    g_gu.viewport[2] = width;
    g_gu.viewport[3] = height;
}

void plat_gu_depth_range(int near_z, int far_z)
{
    g_gu.depth_range[0] = near_z;
    g_gu.depth_range[1] = far_z;
}

void plat_gu_depth_mask(int mask)
{
    g_gu.depth_mask = mask;
}

void plat_gu_front_face(int order)
{
    g_gu.front_face = order;
}

void plat_gu_scissor(int x0, int y0, int x1, int y1)
{
    g_gu.scissor = Rect{std::max(x0, 0), std::max(y0, 0), x1, y1};
}

static void set_state(int state, bool on)
{
    switch (state) {
    case PLAT_GU_SCISSOR_TEST:
        g_gu.scissor_test = on;
        break;
    case PLAT_GU_DEPTH_TEST:
        g_gu.depth_test = on;
        break;
    case PLAT_GU_TEXTURE_2D:
        g_gu.texture_2d = on;
        break;
    default:
        break;
    }
}

void plat_gu_enable(int state)
{
    set_state(state, true);
}

void plat_gu_disable(int state)
{
    set_state(state, false);
}

void plat_gu_ambient_color(u32 color)
{
    g_gu.ambient = color;
}

void plat_gu_color(u32 color)
{
    g_gu.color = color;
}

void plat_gu_tex_func(int func, int component)
{
    g_gu.tex_func = func;
    g_gu.tex_component = component;
}

void plat_gu_tex_mode(int format)
{
    g_gu.tex_format = format == PLAT_PSM_T8 ? PLAT_PSM_T8 : PLAT_PSM_5650;
}

void plat_gu_tex_image(int width, int height, int pitch, const void *tbp)
{
    bool ok = tbp && width > 0 && width <= 512 && height > 0 && height <= 512 && pitch >= width &&
              pitch <= 1024;
    g_gu.tex = ok ? static_cast<const u8 *>(tbp) : nullptr;
    g_gu.tex_w = width;
    g_gu.tex_h = height;
    g_gu.tex_pitch = pitch;
}

void plat_gu_tex_filter(int min_filter, int mag_filter)
{
    g_gu.min_filter = min_filter;
    g_gu.mag_filter = mag_filter;
}

void plat_gu_tex_scale(float u, float v)
{
    g_gu.tex_scale[0] = u;
    g_gu.tex_scale[1] = v;
}

void plat_gu_tex_offset(float u, float v)
{
    g_gu.tex_offset[0] = u;
    g_gu.tex_offset[1] = v;
}

void plat_gu_clut_mode(int format, int shift, int mask, int start)
{
    (void)format;  // 5-6-5 entries
    g_gu.clut_shift = shift & 0x1f;
    g_gu.clut_mask = mask & 0xff;
    g_gu.clut_start = start & 0x1f;
    update_lut();
}

void plat_gu_clut_load(int entries, const void *table)
{
    if (!table)
        return;
    entries = std::clamp(entries, 0, 256);
    std::memcpy(g_gu.clut, table, (size_t)entries * 2);
    update_lut();
}

void plat_gu_draw_sprites(const PlatSpriteVertex *vertices, int vertex_count)
{
    if (!g_gu.draw_ok || !vertices)
        return;
    for (int i = 0; i + 1 < vertex_count; i += 2)
        draw_sprite(vertices[i], vertices[i + 1]);
}

void plat_gu_copy_image(int format, int sx, int sy, int width, int height, int src_pitch, const void *src,
                        int dx, int dy, int dst_pitch, void *dst)
{
    if (format != PLAT_PSM_5650 || !src || !dst || !in_vram(dst) || width <= 0 || height <= 0 || sx < 0 ||
        sy < 0 || dx < 0 || dy < 0)
        return;
    const u16 *from = static_cast<const u16 *>(src);
    u16 *to = static_cast<u16 *>(dst);
    bool src_in_vram = in_vram(src);
    for (int y = 0; y < height; y++) {
        int end = dx + width;
        u16 *row = clip_row(to, dst_pitch, dy + y, dx, end);
        if (!row)
            continue;
        long src_at = ((long)(sy + y) * src_pitch + sx) * 2;
        int count = end - dx;
        if (src_in_vram) {
            long room = ((long)PLAT_VRAM_SIZE - vram_offset(src) - src_at) / 2;
            count = (int)std::min<long>(count, std::max<long>(room, 0));
        }
        if (count > 0)
            std::memmove(row + dx, reinterpret_cast<const u8 *>(from) + src_at, (size_t)count * 2);
    }
}
