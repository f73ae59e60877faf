// Fuzz target: a GMV movie read by the frontend, started over the inserted
// game, and its input replayed frame by frame to its end (the machine runs
// the first frames), then the player's settings put back. Each input starts
// from the machine just after the game's insertion.
#include <cstring>

#include "common/movie.h"
#include "tests/fuzz/frontend_fuzz.h"
#include "tests/fuzz/snapshot.h"

namespace {

fuzz::snapshot inserted;

std::vector<u8> movie(char version, char pad, u8 flags, int frames)
{
    std::vector<u8> m(64, 0);
    std::memcpy(m.data(), "Gens Movie TEST", 15);
    m[15] = u8(version);
    m[20] = u8(pad);
    m[22] = flags;
    std::memcpy(m.data() + 24, "a recorded comment", 18);
    for (int f = 0; f < frames; f++)
        for (int k = 0; k < 3; k++) m.push_back(u8(0xff ^ (f * 7 + k * 13)));
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_frontend();
    if (fuzz::seed_dir()) {
        fuzz::seed_file("v9-3button.gmv", movie('9', '3', 0, 40));
        fuzz::seed_file("vA-6button-pal.gmv", movie('A', '6', 0x80, 20));
        fuzz::seed_file("one-frame.gmv", movie('A', '3', 0x40, 1));
        std::exit(0);
    }
    inserted = fuzz::take_snapshot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    fuzz::put_file("movie.gmv", data, size);
    fuzz::run_from(inserted, data, size, [] {
        if (movie_load("movie.gmv")) {
            movie_start();
            for (u64 frame = 0; movie_data; frame++) {
                Kesu.m.frame_counter = frame;
                movie_frame_input();
                if (frame < 2) KesuRunFrame();
            }
            u32 kept = KesuOptions;
            s32 kept_region = KesuRegionOverride;
            movie_unforced(&kept, &kept_region);
        }
        movie_release();
    });
    return 0;
}
