// The line renderer's output on random scenes, pinned by one hash per scene
// as recorded from the renderer before its speed work: every line's 320
// pixels, render_status, the VDP status and the converted line, over one or
// two frames with mid-frame register, VRAM and CRAM changes. The scenes mix
// every scroll mode, plane size, window layout, shadow/highlight, both
// interlace modes, the accurate sprite mode, masking sprites and long or
// looping link chains, so a faster renderer that draws one pixel differently
// anywhere shows up here (the golden-pixel tests show what the pixels mean).
// A change of behaviour that is meant must replace the table with the one
// the failure prints.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/core/video/draw_fixture.h"

namespace {

// Source of all the randomness in a scene: the scene number fixes the seed, and each helper draws
// from the one generator it is handed. Adding, dropping or moving a call therefore changes the
// values drawn after it, and with them the recorded hashes.
class SceneRandom {
public:
    explicit SceneRandom(int scene) : state_(0x1234567ull + u64(scene) * 0x9e3779b97f4a7c15ull) {}
    u32 next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat with short periods, so the upper 31 are
        // returned. Bit 31 of the result is always 0.
        return u32(state_ >> 33);
    }
    u32 below(u32 n) { return next() % n; }

private:
    u64 state_;
};

// FNV-1a over n bytes. The caller passes the last result back in as h, so many buffers run into
// one hash and their order counts.
u64 fnv(const void *p, size_t n, u64 h)
{
    const u8 *b = static_cast<const u8 *>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Tile rows: blank, one colour, sparse, dense, one pixel or anything.
void random_tiles(SceneRandom &r)
{
    // Two words make one row of eight 4-bit pixels, so this fills all 64 KB. It has to run before
    // the tables are written, as they overwrite parts of it.
    for (int i = 0; i < 0x8000; i += 2) {
        u32 v;
        switch (r.below(6)) {
        case 0: v = 0; break;
        case 1: v = r.below(16) * 0x11111111u; break;
        case 2: v = r.next() & r.next() & 0x0f0f0f0f; break;
        // The OR sets the low bit of each pixel, so none is 0 and the row has no transparent
        // pixel.
        case 3: v = r.next() | 0x11111111u; break;
        case 4: v = (r.next() & 0xf) << (4 * r.below(8)); break;
        // The shifted second draw supplies bit 31, which a single draw leaves 0.
        default: v = r.next() ^ (r.next() << 16); break;
        }
        Kesu.vram[i] = u16(v);
        Kesu.vram[i + 1] = u16(v >> 16);
    }
}

// Name tables with runs of one tile word; style 1 all low priority, 2 all
// high, 3 and 4 few tiles.
void random_name_table(SceneRandom &r, u32 base, int words, int style)
{
    auto word = [&]() -> u16 {
        const u16 t = u16(r.next());
        switch (style) {
        case 1: return u16(t & 0x7fff);
        case 2: return u16(t | 0x8000);
        // The top five bits (priority, palette, flips) stay random while the tile number is held
        // to 0-3.
        case 3: return u16((t & 0xf800) | r.below(4));
        case 4: return u16((t & 0xf800) | r.below(64));
        default: return t;
        }
    };
    u16 run = word();
    for (int i = 0; i < words; i++) {
        // About one cell in four starts a new run. A one-off word in the next step leaves the run
        // as it is, so the run goes on after it.
        if (r.below(4) == 0) run = word();
        Kesu.vram[(base + i) & 0x7fff] = r.below(3) == 0 ? word() : run;
    }
}

// 80 sprite entries: tops on and off screen, SAT x 0 and 1, edges, links in
// order, at random (loops) or mostly in order.
void random_sat(SceneRandom &r, u32 sat, int n, int style)
{
    for (int e = 0; e < 80; e++) {
        // The table may wrap past the end of VRAM. Entries start at multiples of four words, so
        // w[3] stays inside the array even for the last one.
        u16 *w = &Kesu.vram[(sat + 4 * e) & 0x7fff];
        const u32 ys = r.below(5), xs = r.below(8);
        const int y = ys == 0 ? int(r.below(512)) : ys == 1 ? 112 + int(r.below(240)) : 208 + int(r.below(64));
        // Besides the masking values 0 and 1, 96-135 straddles the left edge (screen x -32 to 7)
        // and 428-467 the right one (300 to 339).
        const int x = xs == 0 ? 0 : xs == 1 ? 1 : xs == 2 ? int(r.below(512)) : xs == 3 ? 96 + int(r.below(40))
                    : xs == 4 ? 428 + int(r.below(40)) : 128 + int(r.below(320));
        u16 link;
        // The chain ends at entry n - 1 with link 0. In the mostly ordered style one link in ten
        // is random up to 127, so it can also point past the 80 entries.
        if (style == 0) link = u16(e + 1 < n ? e + 1 : 0);
        else if (style == 1) link = u16(r.below(80));
        else link = u16(e + 1 < n ? (r.below(10) == 0 ? r.below(128) : u32(e + 1)) : 0);
        // Random bits go into the parts of the word outside the 10-bit y; the link and x words get
        // the same treatment.
        w[0] = u16(y | (r.next() & 0xfc00));
        w[1] = u16(link | r.below(16) << 8 | (r.next() & 0xf080));
        w[2] = u16(r.next());
        w[3] = u16(x | (r.next() & 0xfe00));
        if (r.below(6) == 0) w[2] = u16(r.below(64) | (r.next() & 0xf800));
    }
}

int skip_lines(int line, void *) { return line % 37 == 5 ? 2 : 0; }
int no_skip(int, void *) { return 0; }

// Clears the shared state, builds the scene, then draws it and hashes each line. Registers come
// before the tables because the table addresses are computed from them.
u64 scene_hash(int scene)
{
    SceneRandom r(scene);
    std::memset(&Kesu, 0, sizeof Kesu);
    std::memset(draw_out_palette, 0, sizeof draw_out_palette);
    render_status = 0;
    random_tiles(r);
    u8 *reg = Kesu.video.reg;
    // Bit 6 enables the display, so about one scene in ten starts with it off.
    reg[1] = u8(r.below(10) ? 0x44 : 0x04);
    for (int n : {2, 3, 4, 5, 7, 13}) reg[n] = u8(r.next());
    reg[11] = u8(r.below(8));
    reg[12] = u8(r.below(2) ? 0x81 : 0x00);
    if (r.below(3) == 0) reg[12] |= 0x08;
    if (r.below(8) == 0) reg[12] |= 0x06;
    else if (r.below(8) == 0) reg[12] |= 0x02;
    reg[16] = u8(r.next() & 0x33);
    if (r.below(4)) {
        reg[17] = u8(r.next() & 0x9f);
        reg[18] = u8(r.next() & 0x9f);
    }
    const int style = int(r.below(5));
    random_name_table(r, (reg[2] & 0x38) << 9, 64 * 64, style);
    random_name_table(r, (reg[4] & 7) << 12, 64 * 64, r.below(2) ? style : int(r.below(5)));
    random_name_table(r, (reg[3] & 0x3e) << 9, 64 * 32, r.below(3) == 0 ? 1 : r.below(2) ? 2 : int(r.below(5)));
    const u32 sat = (reg[5] & 0x7f) << 8;
    random_sat(r, sat, 1 + int(r.below(80)), int(r.below(3)));
    // Half the scenes get a second sprite table where register 5 points once its bit 1 is flipped,
    // so a mid-frame move can land on real entries.
    if (r.below(2)) random_sat(r, ((reg[5] ^ 2) & 0x7f) << 8, 1 + int(r.below(80)), int(r.below(3)));
    // 480 words are two planes' scroll values for 240 lines.
    for (int i = 0; i < 480; i++) Kesu.vram[((reg[13] << 9) + i) & 0x7fff] = u16(r.below(3) ? r.below(1024) : r.next());
    for (u16 &v : Kesu.vsram) v = u16(r.below(3) ? r.below(1024) : r.next());
    for (u16 &c : Kesu.cram) c = u16(r.next() & 0xeee);
    KesuOptions = (r.below(3) == 0 ? KOPT_ACC_SPRITES : 0) | (r.below(2) ? KOPT_NO_H32_CENTER : 0);
    KesuDrawSetOutput(int(r.below(5)) - 1);
    KesuDrawLineBuf = draw_linebuf;
    static u16 dest[640];
    KesuDrawLineDest = dest;
    KesuDrawScanEnd = r.below(4) == 0 ? skip_lines : no_skip;
    Kesu.m.palette_dirty = u8(r.below(3));

    u64 h = 14695981039346656037ull;
    const int frames = 1 + int(r.below(2));
    // A second frame starts from the registers and memory the first one left, mid-frame changes
    // included.
    for (int f = 0; f < frames; f++) {
        draw_frame_start();
        for (int line = 0; line < 240; line++) {
            // Register 12 raises the flag too, since its cell mode decides whether bit 0 of
            // register 5 belongs to the table address.
            if (r.below(40) == 0) {
                reg[r.below(2) ? 5 : 12] ^= u8(1 << r.below(8));
                render_status |= DRAW_ST_SAT_MOVED;
            }
            if (r.below(60) == 0) {
                // The 320 words are the 80 entries of the table at its starting address, even
                // after register 5 has changed. The flag makes the renderer rebuild its sprite
                // cache.
                Kesu.vram[(sat + r.below(320)) & 0x7fff] = u16(r.next());
                render_status |= DRAW_ST_VRAM_DIRTY;
            }
            if (r.below(50) == 0) reg[11] = u8(r.below(8));
            if (r.below(50) == 0) reg[17] = u8(r.next() & 0x9f);
            if (r.below(70) == 0) reg[12] ^= 0x08;
            if (r.below(70) == 0) reg[12] ^= 0x01;
            if (r.below(50) == 0) {
                Kesu.cram[r.below(64)] = u16(r.next() & 0xeee);
                Kesu.m.palette_dirty = 1;
            }
            // Fixed fill values make anything the renderer leaves unwritten hash the same each
            // time, instead of carrying over the previous line.
            std::memset(dest, 0x5a, sizeof dest);
            std::memset(draw_linebuf, 0xa5, sizeof draw_linebuf);
            draw_line(line);
            // The first 8 bytes are the guard left of the screen; sprites may spill into it, so it
            // stays out of the hash.
            h = fnv(draw_linebuf + 8, 320, h);
            h = fnv(&render_status, 4, h);
            h = fnv(&Kesu.video.status, 4, h);
            // The whole buffer is hashed, so a write past the visible width or a line that was not
            // converted shows up too.
            h = fnv(dest, sizeof dest, h);
        }
    }
    return h;
}

constexpr int SCENES = 96;
// Indexed by scene number, three to a row like the printed replacement.
constexpr u64 EXPECTED[SCENES] = {
    0xee450bff106dda48ull, 0x24d75da69cb754ccull, 0xfedd0f3c2c70c189ull,
    0xf2eca281f9c166c3ull, 0x912ddbc7dd31e19bull, 0x47fd484f271a7814ull,
    0x30df8a5d7d116d2cull, 0xfa8f2b5ed45d8656ull, 0xd3d6ac079574aeeeull,
    0x33e17596539507f1ull, 0x20bc40d955c606d2ull, 0xbb62773a097a4182ull,
    0x3b2113ffc5ab8479ull, 0x2f8ecd97de6bf916ull, 0x6e25a77645d3fb2cull,
    0x3709d266bcf93e4dull, 0x83fd014f8026f480ull, 0xb012993d07a7992dull,
    0xb64a3fc60e7a1302ull, 0x12b699238dc06f65ull, 0xf0da46dc8b18ec8full,
    0x29f2e0adbfbb757eull, 0x34609714f53bde83ull, 0xa7cc161567753c59ull,
    0xfe84a9052fd52e48ull, 0xb2be2183ae10bfd9ull, 0x01ba12b7e534c12eull,
    0x135b6f863bff3530ull, 0xd8fa974efb943fc2ull, 0x1f29badf2d5b0944ull,
    0x3010cbbf381594b5ull, 0x32fb2c0f85b4aae5ull, 0x7536cb1a8e474a87ull,
    0x4ed138c140a4c020ull, 0xf7206866de03c582ull, 0xeaa757ec225b03cbull,
    0x1f8d8847e2641d8full, 0xf764f646724fac54ull, 0xc13dd05f920c9b94ull,
    0x503b24cf26d3d800ull, 0x370b983c53a3591bull, 0x26cb00f8091d9b61ull,
    0x854583237b8be32dull, 0xd65d0cc39f0e53f4ull, 0x7bc090a6af6cd629ull,
    0xda27c31b95578a15ull, 0x7b9f32617a88b8adull, 0xc31858a4827a4455ull,
    0xdabcef464664b624ull, 0x87deb31f7d4afe09ull, 0x6548640a0f081c64ull,
    0x4ac58003ca076d2cull, 0x70f395e9265d4bd5ull, 0x20c2a2caf0c9110bull,
    0xb9d06a19b34bded8ull, 0xb24138e506b30df7ull, 0x42089a0d0d12a24aull,
    0xbe412744eef4138eull, 0xc44a4506d8a02e7full, 0x46547973e793c428ull,
    0x9a477b894ab16b2eull, 0xcc36da064027b6e7ull, 0xf62a420d779ed755ull,
    0xcc07321e944dc8f2ull, 0x974a61642b93069aull, 0x32ab83f992d9a699ull,
    0xc545e3d77b5503e7ull, 0xa2396f130f647a5cull, 0x2649da352efd3fc0ull,
    0xab8c4e9c00a8e2a9ull, 0xf767f3224ddd2201ull, 0xc220ac420702fb59ull,
    0x37a49cbd5aeeccaeull, 0xb5cc2d4d64b89c89ull, 0x2e6729f198cf2e6eull,
    0xe8f6d67ced76e2e1ull, 0x4897885675328542ull, 0xda8e785fde6137b2ull,
    0x930b5bd2022382c0ull, 0x98ae7bf106b8eaaaull, 0x096fb2b344cfec16ull,
    0xf6bd311c790a0d60ull, 0x2e427f95f7189eb4ull, 0xf1773b9e0c6146b8ull,
    0xf1d14a678f59d4b4ull, 0xa29eea5b4f497ea1ull, 0xa2601af2aee360fbull,
    0x6c4b9fa62f940542ull, 0x4e63283db163cef9ull, 0x30d52fd725990853ull,
    0x7680461f23327a88ull, 0x7997926267800a38ull, 0x89dedc511f49260cull,
    0x24b0e72883e9717cull, 0xe2c6979e2e8fb5f4ull, 0x8aae7f94e7385197ull,
};

TEST(RandomScenes, DrawAsRecorded)
{
    std::string table;
    int failed = 0;
    for (int s = 0; s < SCENES; s++) {
        const u64 h = scene_hash(s);
        char entry[32];
        std::snprintf(entry, sizeof entry, "0x%016llxull,%s", static_cast<unsigned long long>(h),
                      s % 3 == 2 ? "\n" : " ");
        // Matching scenes are added as well, so the printed table is complete and can be pasted in
        // whole.
        table += entry;
        if (h != EXPECTED[s]) {
            // This failure does not end the test, so the remaining scenes still run and the reset
            // at the end is reached.
            ADD_FAILURE() << "scene " << s << " draws differently";
            failed++;
        }
    }
    if (failed) std::printf("The table for what is drawn now:\n%s", table.c_str());
    fixture::reset_video();
}

} // namespace
