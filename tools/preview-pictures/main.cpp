// Builds the display options' two preview pictures: a small scene of the
// video display processor in the 256-pixel (H32) and in the 320-pixel (H40)
// mode, as the 65856-byte video state the menus copy into the machine
// (VRAM, CRAM, VSRAM and the VDP record, host byte order), packed with
// zlib's compress and written as C++ source.
//
// The scene: a sky of colour bands and a chequered ground on plane B, the
// program's name and the mode in white letters with a shadow on plane A,
// and a row of balls as sprites.

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/menu.h"
#include "core/kesu.h"

namespace {

constexpr u32 PLANE_A = 0xc000, PLANE_B = 0xe000, SPRITES = 0xd800, HSCROLL = 0xfc00;
constexpr int PLANE_WIDTH = 64;  // cells
constexpr int TILE_SOLID = 128;  // tiles 128-143: one colour each
constexpr int TILE_GROUND = 144;
constexpr int TILE_BALL = 145;   // four tiles, down the columns

struct video_state {
    u16 vram[32768] = {};
    u16 cram[64] = {};
    u16 vsram[64] = {};
    kesu_video video = {};
};

u16 colour(int r, int g, int b) { return u16((b << 9) | (g << 5) | (r << 1)); }

// Writes the 8x8 tile `index` from a pixel function of (x, y).
template <class F> void put_tile(video_state &s, int index, F pixel)
{
    for (int y = 0; y < 8; y++)
        for (int half = 0; half < 2; half++) {
            u16 word = 0;
            for (int x = 0; x < 4; x++) word = u16(word << 4 | (pixel(half * 4 + x, y) & 0xf));
            s.vram[index * 16 + y * 2 + half] = word;
        }
}

void put_name(video_state &s, u32 plane, int col, int row, int tile, int palette)
{
    s.vram[(plane + 2 * (row * PLANE_WIDTH + col)) / 2] = u16(tile | palette << 13);
}

void put_text(video_state &s, int col, int row, const char *text)
{
    for (int i = 0; text[i]; i++) put_name(s, PLANE_A, col + i, row, (u8)text[i], 1);
}

bool font_bit(int code, int x, int y)
{
    return x >= 0 && x < 8 && y >= 0 && y < 8 && (builtin_font8x8[code][y] & (0x80 >> x));
}

video_state build(bool h40)
{
    video_state s;
    const int cells = h40 ? 40 : 32;

    // Palette 0: sky bands and ground; palette 1: letters; palette 2: balls.
    for (int i = 0; i < 8; i++) s.cram[2 + i] = colour(i / 2, 2 + i / 2, 7 - i / 3);
    s.cram[10] = colour(1, 5, 1);
    s.cram[11] = colour(0, 3, 0);
    s.cram[16 + 1] = colour(0, 0, 2);
    s.cram[16 + 15] = colour(7, 7, 7);
    s.cram[32 + 1] = colour(7, 1, 0);
    s.cram[32 + 2] = colour(7, 5, 0);
    s.cram[32 + 3] = colour(7, 7, 5);

    // Letters in white with a dark shadow one pixel down and right.
    for (int code = 33; code < 127; code++)
        put_tile(s, code, [&](int x, int y) {
            return font_bit(code, x, y) ? 15 : font_bit(code, x - 1, y - 1) ? 1 : 0;
        });
    for (int c = 0; c < 16; c++) put_tile(s, TILE_SOLID + c, [&](int, int) { return c; });
    put_tile(s, TILE_GROUND, [](int x, int y) { return ((x / 4) ^ (y / 4)) & 1 ? 10 : 11; });
    for (int t = 0; t < 4; t++)
        put_tile(s, TILE_BALL + t, [&](int x, int y) {
            const int px = x + 8 * (t / 2) - 8, py = y + 8 * (t % 2) - 8;
            const int d = px * px + py * py + px + py;
            return d < 12 ? 3 : d < 40 ? 2 : d < 64 ? 1 : 0;
        });

    for (int row = 0; row < 28; row++)
        for (int col = 0; col < PLANE_WIDTH; col++)
            put_name(s, PLANE_B, col, row, row < 20 ? TILE_SOLID + 2 + row * 8 / 20 : TILE_GROUND, 0);
    const char *title = "MORVALUNE";
    const char *mode = h40 ? "H40 PREVIEW 320x224" : "H32 PREVIEW 256x224";
    put_text(s, (cells - (int)std::strlen(title)) / 2, 6, title);
    put_text(s, (cells - (int)std::strlen(mode)) / 2, 9, mode);

    const int balls = h40 ? 7 : 5;
    for (int i = 0; i < balls; i++) {
        const u32 at = (SPRITES + 8 * i) / 2;
        s.vram[at] = u16(128 + 120 + (i % 2) * 12);
        s.vram[at + 1] = u16(0x0500 | (i + 1 < balls ? i + 1 : 0));  // 2x2 cells, link
        s.vram[at + 2] = u16(TILE_BALL | 2 << 13);
        s.vram[at + 3] = u16(128 + 24 + i * 44);
    }

    u8 *reg = s.video.reg;
    reg[0] = 0x04;   // no horizontal interrupt
    reg[1] = 0x44;   // display on, mode 5, 224 lines
    reg[2] = PLANE_A >> 10;
    reg[3] = 0xd000 >> 10;
    reg[4] = PLANE_B >> 13;
    reg[5] = SPRITES >> 9;
    reg[10] = 0xff;
    reg[12] = h40 ? 0x81 : 0x00;
    reg[13] = HSCROLL >> 10;
    reg[15] = 2;
    reg[16] = 0x01;  // 64x32-cell planes
    s.video.status = 0x3400 | VDP_ST_FIFO_EMPTY;
    return s;
}

std::vector<u8> packed(const video_state &s)
{
    std::vector<u8> raw(sizeof s.vram + sizeof s.cram + sizeof s.vsram + sizeof s.video);
    u8 *p = raw.data();
    for (auto [src, size] : {std::pair<const void *, size_t>{s.vram, sizeof s.vram}, {s.cram, sizeof s.cram},
                             {s.vsram, sizeof s.vsram}, {&s.video, sizeof s.video}}) {
        std::memcpy(p, src, size);
        p += size;
    }
    uLongf size = compressBound(raw.size());
    std::vector<u8> out(size);
    if (compress2(out.data(), &size, raw.data(), raw.size(), 9) != Z_OK) return {};
    out.resize(size);
    return out;
}

void write_array(FILE *f, const char *name, const std::vector<u8> &bytes)
{
    std::fprintf(f, "extern const u8 %s[] = {", name);
    for (size_t i = 0; i < bytes.size(); i++) std::fprintf(f, "%s0x%02x,", i % 16 ? " " : "\n    ", bytes[i]);
    std::fprintf(f, "\n};\nextern const u32 %s_size = %zu;\n\n", name, bytes.size());
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview-pictures OUT.cpp\n");
        return 2;
    }
    static_assert(sizeof(video_state::vram) + 128 + 128 + sizeof(kesu_video) == 65856);
    const std::vector<u8> h32 = packed(build(false)), h40 = packed(build(true));
    if (h32.empty() || h40.empty()) {
        std::fprintf(stderr, "preview-pictures: compress failed\n");
        return 1;
    }
    const std::string tmp = std::string(argv[1]) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    std::fprintf(f, "// Made by tools/preview-pictures at build time: the display options'\n"
                    "// preview pictures, zlib-packed video states.\n\n#include \"psp/preview_pictures.h\"\n\n");
    write_array(f, "preview_h32_packed", h32);
    write_array(f, "preview_h40_packed", h40);
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
