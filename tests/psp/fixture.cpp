/*
 * Runs the emulator frontend in-process on a headless platform layer and records what it does.
 * Frontend::start makes a fresh directory, brings up the platform and then the emulator, and
 * inserts a cartridge that idles. run_frames then drives emu_Loop, while the wrapped frame
 * function notes each frame in the shared frame_watch_now and ends the loop at its limit. Between
 * audio_sampler_start and audio_sampler_stop a second thread collects output positions, which
 * audio_rate turns into a rate. TearDown takes the frontend down and clears the shared record.
 */
#include "tests/psp/fixture.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/config.h"
#include "common/menu.h"
#include "core/file.h"
#include "core/kesu.h"
#include "psp/emu.h"
#include "psp/psp.h"
#include "tests/platform/fixture.h"

frame_watch frame_watch_now;

extern "C" int __real__Z12KesuRunFramev(void);

// KesuRunFrame, as every caller in the test program reaches it.
extern "C" int __wrap__Z12KesuRunFramev(void)
{
    frame_watch &w = frame_watch_now;
    // Called before the note is added, so the first frame gets index 0 and a screen copied here is
    // what earlier frames left.
    if (w.on_frame) w.on_frame((int)w.frames.size());
    w.frames.push_back({plat_time_us(), KesuSkipFrame != 0});
    const u32 cost = KesuSkipFrame ? w.skipped_cost_us : w.drawn_cost_us;
    // Spent after the start time is noted, so a frame's cost shows up as the gap to the next note.
    if (cost) plat_headless_advance_time(cost);
    // With a limit of 3 the third call sets the state and still runs its frame; a limit of 0 never
    // ends the loop.
    if (w.limit && (int)w.frames.size() >= w.limit) engine_state = KGS_Menu;
    return __real__Z12KesuRunFramev();
}

namespace {

// Written by the sampler thread only; read through the count.
constexpr size_t MAX_POINTS = 1 << 17;
// 131072 points last about 262 seconds at one every 2 ms; after that the sampler keeps looping but
// stores nothing.
audio_point g_audio_points[MAX_POINTS];
std::atomic<size_t> g_audio_count;
std::atomic<int> g_sampler_stop;
int g_sampler_done = -1;

int audio_sampler(u32, void *)
{
    while (!g_sampler_stop) {
        PlatAudioStats stats;
        plat_headless_audio_stats(&stats);
        const size_t n = g_audio_count;
        if (n < MAX_POINTS) {
            g_audio_points[n] = {plat_time_us(), stats.frames};
            // Raised only after the point is written, so a reader that copies this many points
            // never meets a half-written one.
            g_audio_count = n + 1;
        }
        plat_delay_us(2000);
    }
    plat_sema_signal(g_sampler_done, 1);
    return 0;
}

}  // namespace

void audio_sampler_start(void)
{
    g_audio_count = 0;
    // Cleared before the thread starts, or the flag left by an earlier stop would end the new
    // sampler at once.
    g_sampler_stop = 0;
    g_sampler_done = plat_sema_create("sampler done", 0, 1);
    const int id = plat_thread_create("audio sampler", audio_sampler, 40, 0);
    plat_thread_start(id, 0, nullptr);
}

std::vector<audio_point> audio_sampler_points(void)
{
    return std::vector<audio_point>(g_audio_points, g_audio_points + g_audio_count);
}

std::vector<audio_point> audio_sampler_stop(void)
{
    g_sampler_stop = 1;
    // The sampler signals after its last write, so the array no longer changes once this returns.
    plat_sema_wait(g_sampler_done, 1);
    plat_sema_delete(g_sampler_done);
    return audio_sampler_points();
}

double audio_rate(const std::vector<audio_point> &p, u32 from_us)
{
    size_t first = 0, last = 0;
    for (size_t i = 1; i < p.size(); i++) {
        // Only points where the count moved are used. Counts 0, 0, 96, 96, 288 at steps of 2000
        // us, with from_us 0, give first 2 and last 4: 192 frames in 4000 us, a rate of 48000.
        if (p[i].frames == p[i - 1].frames) continue;
        // Index 0 can mean "none yet" because the loop starts at 1.
        if (!first && p[i].time - p[0].time >= from_us) first = i;
        last = i;
    }
    if (!first || last <= first) return 0;
    return double(p[last].frames - p[first].frames) * 1e6 / double(p[last].time - p[first].time);
}

std::string fresh_ms(const std::string &name)
{
    // The same name in a death test's child, which runs the test again.
    const std::filesystem::path dir = std::filesystem::current_path() / ("ms-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void write_file(const std::string &path, const void *data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(data), (std::streamsize)size);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<u8> idle_cartridge(void)
{
    std::vector<u8> image(0x1000, 0);
    auto put32 = [&](u32 at, u32 v) {
        // Big-endian, highest byte first: 0x200 is stored as 00 00 02 00.
        for (int i = 0; i < 4; i++) image[at + i] = u8(v >> (24 - 8 * i));
    };
    put32(0, 0x01000000);  // stack: the end of work RAM
    put32(4, 0x200);       // start
    // The displacement 0xfe is -2, counted from 0x202, so the branch lands on itself at 0x200.
    image[0x200] = 0x60;   // bra.s *
    image[0x201] = 0xfe;
    return image;
}

u8 *insert_cartridge(const std::string &path)
{
    kesu_file *f = KesuFileOpen(path.c_str());
    if (!f) return nullptr;
    u8 *image = nullptr;
    u32 size = 0;
    const int loaded = KesuCartLoad(f, &image, &size);
    KesuFileClose(f);
    if (loaded != 0) return nullptr;
    if (KesuCartInsert(image, size) != 0) {
        // The buffer passes to the caller only on success; a refused image is freed here.
        std::free(image);
        return nullptr;
    }
    return image;
}

std::vector<u16> shown_copy(void)
{
    int pitch = 0;
    const u16 *fb = plat_headless_shown_frame(&pitch);
    if (!fb || pitch != FB_PITCH) return {};
    return std::vector<u16>(fb, fb + FB_PITCH * PLAT_SCREEN_HEIGHT);
}

::testing::AssertionResult status_row_shows(const u16 *fb, int x, const char *text)
{
    for (int i = 0; text[i]; i++)
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++) {
                const u8 code = (u8)text[i];
                // The highest bit of a font row is its leftmost pixel. Unset pixels must be black,
                // so spaces in text check that the row is blank there.
                const u16 want = code < 128 && (builtin_font8x8[code][r] & (0x80 >> c)) ? 0xffff : 0;
                const int px = x + 8 * i + c, py = STATUS_ROW + r;
                if (fb[py * FB_PITCH + px] != want)
                    return ::testing::AssertionFailure()
                           << "\"" << text << "\" at x " << x << ": pixel (" << px << ", " << py << ") is "
                           << fb[py * FB_PITCH + px] << ", wanted " << want;
            }
    return ::testing::AssertionSuccess();
}

void Frontend::start(PlatOptions options, bool with_log)
{
    test_cwd = std::filesystem::current_path().string();
    dir = fresh_ms(::testing::UnitTest::GetInstance()->current_test_info()->name());
    if (with_log) write_file(dir + "/log.txt", "", 0);
    options.headless = true;
    options.ms_dir = dir.c_str();
    ASSERT_EQ(plat_startup_with(options), 0);
    psp_init();
    emu_ReadConfig(0, 0);
    emu_Init();
    const std::vector<u8> image = idle_cartridge();
    write_file(dir + "/idle.bin", image.data(), image.size());
    rom = insert_cartridge(dir + "/idle.bin");
    ASSERT_NE(rom, nullptr);
    // Costs and callbacks must be set after start, since this drops them.
    frame_watch_now = {};
}

void Frontend::TearDown()
{
    if (!rom) return;
    emu_Deinit();
    // The core's pointer is cleared before the buffer behind it is freed.
    Kesu.rom = nullptr;
    Kesu.rom_size = 0;
    std::free(rom);
    rom = nullptr;
    frame_watch_now = {};
    plat_shutdown();
    // The next test makes its memory stick beside this one, not inside it.
    std::filesystem::current_path(test_cwd);
}

void Frontend::run_frames(int frames)
{
    // The limit is compared with the size of this list, so notes left from an earlier run would
    // end this one too soon. Costs and on_frame are kept.
    frame_watch_now.frames.clear();
    frame_watch_now.limit = frames;
    engine_state = KGS_Running;
    emu_Loop();
}
