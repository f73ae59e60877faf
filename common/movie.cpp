// GMV movie replay: the movie file is read whole; each frame its 3 input
// bytes (active low) replace the pads, until the recording ends.

#include "common/movie.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/files.h"
#include "common/port.h"
#include "core/frontend.h"
#include "core/kesu.h"

u8 *movie_data;
int movie_size;

namespace {

constexpr char GMV_MAGIC[] = "Gens Movie TEST";
constexpr int GMV_HEADER = 64;
constexpr int GMV_FRAME = 3;
constexpr int GMV_MIN_SIZE = GMV_HEADER + GMV_FRAME;  // one frame
constexpr int GMV_VERSION = 15, GMV_PAD_KIND = 20, GMV_FLAGS = 22, GMV_COMMENT = 24;
constexpr int GMV_COMMENT_SHOWN = 30;

constexpr u32 FORCED_OPTS = KOPT_6BUTTON | KOPT_ACC_TIMING;

// The player's settings the running movie replaced.
u32 kept_options;
s32 kept_region;
bool region_forced;

int fail(const char *text)
{
    set_error("%s", text);
    movie_release();
    return 0;
}

// One pad from its byte (up, down, left, right, A, B, C, START; a 0 bit is
// pressed) and its four bits of byte 2 (X, Y, Z, MODE).
u32 pad_from(u8 pad, u8 extra)
{
    const u32 b = u32(~pad) & 0xff, x = u32(~extra) & 0xf;
    u32 keys = b & 0x8f;  // UP, DOWN, LEFT, RIGHT, START
    if (b & 0x10) keys |= KPAD_A;
    if (b & 0x20) keys |= KPAD_B;
    if (b & 0x40) keys |= KPAD_C;
    if (x & 1) keys |= KPAD_X;
    if (x & 2) keys |= KPAD_Y;
    if (x & 4) keys |= KPAD_Z;
    if (x & 8) keys |= KPAD_MODE;
    return keys;
}

}  // namespace

void movie_release(void)
{
    std::free(movie_data);
    movie_data = nullptr;
    movie_size = 0;
}

int movie_load(const char *path)
{
    movie_release();
    FILE *f = fopen_host(path, "rb");
    if (!f) return fail("Failed to open movie.");
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < GMV_MIN_SIZE || size > INT_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return fail("Invalid GMV file.");
    }
    movie_data = static_cast<u8 *>(std::malloc((size_t)size));
    if (!movie_data) {
        std::fclose(f);
        return fail("low memory.");
    }
    const size_t got = std::fread(movie_data, 1, (size_t)size, f);
    std::fclose(f);
    movie_size = (int)size;
    if (got != (size_t)size || std::memcmp(movie_data, GMV_MAGIC, sizeof GMV_MAGIC - 1) != 0)
        return fail("Invalid GMV file.");
    return 1;
}

void movie_start(void)
{
    kept_options = KesuOptions & FORCED_OPTS;
    kept_region = KesuRegionOverride;
    region_forced = false;

    if (movie_data[GMV_PAD_KIND] == '6') KesuOptions |= KOPT_6BUTTON;
    else KesuOptions &= ~KOPT_6BUTTON;
    KesuOptions |= KOPT_MOVIE | KOPT_ACC_TIMING;
    // From version 'A' on the flags tell the machine it was recorded on.
    if (movie_data[GMV_VERSION] >= 'A') {
        KesuRegionOverride = (movie_data[GMV_FLAGS] & 0x80) ? 8 : 4;
        region_forced = true;
        KesuReset(0);
    }
    movie_data[GMV_COMMENT + GMV_COMMENT_SHOWN] = 0;
    std::snprintf(notice_msg, sizeof notice_msg, "MOVIE: %s", reinterpret_cast<const char *>(movie_data + GMV_COMMENT));
}

void movie_frame_input(void)
{
    if (!movie_data) return;
    const u64 frame = Kesu.m.frame_counter;
    if ((u64)movie_size < GMV_FRAME * frame + GMV_MIN_SIZE) {
        movie_release();
        notice("%s", "END OF MOVIE.");
        log_printf("END OF MOVIE.\n");
        return;
    }
    const u8 *in = movie_data + GMV_HEADER + GMV_FRAME * frame;
    KesuPads[0] = pad_from(in[0], in[2]);
    KesuPads[1] = pad_from(in[1], u8(in[2] >> 4));
}

void movie_unforced(u32 *options, s32 *region)
{
    if (*options & KOPT_MOVIE) {
        *options = (*options & ~FORCED_OPTS) | kept_options;
        if (region_forced) *region = kept_region;
    }
    *options &= ~KOPT_MOVIE;
}
