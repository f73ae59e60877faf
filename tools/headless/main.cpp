// morvalune-headless: runs a cartridge image for a number of frames without a
// display and without a speed limit, and reports the frame rate. It can keep
// the last frame as a PNG image, converted through CRAM as the frontend shows
// it, and all frames' sound as a WAV file. A Sega CD disc image runs through
// the BIOS given with --bios, or else the one of its region that the working
// directory holds under a BIOS file name; a BIOS image alone runs as it is.
//
//   morvalune-headless [--frames N] [--renderer line|fast] [--png FILE]
//                      [--wav FILE] [--rate 11025|22050|44100] [--mono]
//                      [--bios FILE] IMAGE
//
// Exit status: 0 after the frames ran, 1 for an image that cannot be opened,
// loaded or run, 2 for a bad command line, 3 when an output file cannot be
// written.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cd_names.h"
#include "core/cd/cdd.h"
#include "core/file.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "tools/headless/picture.h"
#include "tools/support/core_host.h"

namespace {

constexpr const char *PROGRAM = "morvalune-headless";
constexpr u32 DEFAULT_OPTIONS = 0x1c0f; // the frontend's default

struct settings {
    const char *image = nullptr;
    long frames = 600;
    bool fast = false;
    const char *png = nullptr;
    const char *wav = nullptr;
    int rate = 22050;
    bool mono = false;
    const char *bios = nullptr;
};

int usage(const char *problem)
{
    std::fprintf(stderr,
                 "%s: %s\n"
                 "usage: %s [--frames N] [--renderer line|fast] [--png FILE] [--wav FILE]\n"
                 "       [--rate 11025|22050|44100] [--mono] [--bios FILE] IMAGE\n",
                 PROGRAM, problem, PROGRAM);
    return 2;
}

bool parse_number(const char *text, long low, long high, long *out)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

// 0 when the command line is usable, else the exit status.
int parse(int argc, char **argv, settings &s)
{
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needs_value = [&]() { return value ? (i++, true) : false; };
        if (arg == "--mono") {
            s.mono = true;
        } else if (arg == "--frames") {
            if (!needs_value() || !parse_number(value, 1, 1000000000, &s.frames)) return usage("--frames takes a count from 1");
        } else if (arg == "--renderer") {
            if (!needs_value() || (std::strcmp(value, "line") && std::strcmp(value, "fast")))
                return usage("--renderer takes line or fast");
            s.fast = std::strcmp(value, "fast") == 0;
        } else if (arg == "--bios") {
            if (!needs_value()) return usage("--bios takes a file name");
            s.bios = value;
        } else if (arg == "--png") {
            if (!needs_value()) return usage("--png takes a file name");
            s.png = value;
        } else if (arg == "--wav") {
            if (!needs_value()) return usage("--wav takes a file name");
            s.wav = value;
        } else if (arg == "--rate") {
            long rate = 0;
            if (!needs_value() || !parse_number(value, 0, 44100, &rate) || (rate != 11025 && rate != 22050 && rate != 44100))
                return usage("--rate takes 11025, 22050 or 44100");
            s.rate = int(rate);
        } else if (arg.starts_with("-") && arg != "-") {
            return usage(("unknown option " + arg).c_str());
        } else if (s.image) {
            return usage("one image only");
        } else {
            s.image = argv[i];
        }
    }
    return s.image ? 0 : usage("no image given");
}

// ---------------------------------------------------------------------------
// Sound: every frame's samples, appended to a WAV file as they come.

namespace sound {

s16 frame_buffer[2 * (44100 / 50 + 1)]; // the longest frame, in stereo
FILE *wav;
u64 data_bytes;
bool failed;

int channels(void) { return (KesuOptions & KOPT_STEREO) ? 2 : 1; }

void put_u16(u8 *p, u32 v)
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
void put_u32(u8 *p, u32 v)
{
    put_u16(p, v & 0xffff);
    put_u16(p + 2, v >> 16);
}

// The RIFF header of 16-bit PCM data of the given length.
bool write_header(u32 bytes)
{
    u8 h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
    put_u32(h + 4, 36 + bytes);
    put_u16(h + 22, u32(channels()));
    put_u32(h + 24, u32(KesuSoundRate));
    put_u32(h + 28, u32(KesuSoundRate * channels() * 2));
    put_u16(h + 32, u32(channels() * 2));
    put_u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, bytes);
    return std::fseek(wav, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, wav) == sizeof h;
}

void write_frame(int samples)
{
    if (!wav || failed) return;
    const size_t capacity = std::size(frame_buffer) / size_t(channels());
    const size_t n = std::min(size_t(std::max(samples, 0)), capacity) * size_t(channels());
    data_bytes += 2 * n;
    // The sizes in the header are 32-bit.
    if (data_bytes > 0xffffffffull - 36 || std::fwrite(KesuSoundOut, 2, n, wav) != n) failed = true;
}

bool open(const char *path)
{
    wav = std::fopen(path, "wb");
    return wav && write_header(0);
}

bool close(void)
{
    if (!wav) return true;
    bool ok = !failed && write_header(u32(data_bytes));
    if (std::fclose(wav) != 0) ok = false;
    wav = nullptr;
    return ok;
}

} // namespace sound

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Sega CD discs

// 0 when the file is no Sega CD disc image, else 1 (ISO) or 2 (BIN), with
// its region.
int disc_type(const char *path, int *region)
{
    kesu_file *f = KesuFileOpen(path);
    if (!f) return 0;
    char head[32];
    long region_at = 0;
    int type = 0;
    if (KesuFileRead(head, sizeof head, f) == int(sizeof head)) type = cd_header_type(head, &region_at);
    u8 code = 0;
    if (type && KesuFileSeek(f, int(region_at), SEEK_SET) == region_at) KesuFileRead(&code, 1, f);
    KesuFileClose(f);
    *region = cd_region_of(code);
    return type;
}

// The BIOS of the region that the working directory holds, or empty.
std::string bios_in_working_directory(int region)
{
    const char *const *names = nullptr;
    const size_t count = bios_names(region, &names);
    for (size_t i = 0; i < count; i++)
        for (const char *ext : {".bin", ".zip"}) {
            const std::string path = std::string(names[i]) + ext;
            if (FILE *f = std::fopen(path.c_str(), "rb")) {
                std::fclose(f);
                return path;
            }
        }
    return {};
}

int run(const settings &s)
{
    KesuInit();
    KesuOptions = DEFAULT_OPTIONS;
    if (s.fast) KesuOptions |= KOPT_FAST_RENDERER;
    if (s.mono) KesuOptions &= ~KOPT_STEREO;
    KesuSoundRate = s.rate;
    KesuSoundOut = sound::frame_buffer;
    KesuWriteSound = sound::write_frame;

    int region = 0;
    const int disc = disc_type(s.image, &region);
    std::string bios = s.bios ? s.bios : "";
    if (disc) {
        if (bios.empty()) bios = bios_in_working_directory(region);
        if (bios.empty()) {
            std::fprintf(stderr, "%s: %s is a Sega CD disc: no BIOS given (--bios) or found for its region\n",
                         PROGRAM, s.image);
            return 1;
        }
        KesuHwFlags |= KHW_MCD;
        std::printf("Sega CD disc (%s, %s region), BIOS %s\n", disc == 2 ? "BIN" : "ISO",
                    region == 1 ? "Japan" : region == 8 ? "Europe" : "USA", bios.c_str());
    } else if (s.bios) {
        std::fprintf(stderr, "%s: %s is no Sega CD disc image, --bios goes with one\n", PROGRAM, s.image);
        return 1;
    }
    const char *load_path = disc ? bios.c_str() : s.image;

    kesu_file *f = KesuFileOpen(load_path);
    if (!f) {
        std::fprintf(stderr, "%s: cannot open %s\n", PROGRAM, load_path);
        return 1;
    }
    u8 *rom = nullptr;
    u32 size = 0;
    core_host_log_to_stderr = 1; // the loader's reason for a refusal
    const int failed = KesuCartLoad(f, &rom, &size);
    core_host_log_to_stderr = 0;
    KesuFileClose(f);
    if (failed) {
        std::fprintf(stderr, "%s: %s is not a %s image that can be loaded\n", PROGRAM, load_path,
                     disc ? "Sega CD BIOS" : "cartridge");
        return 1;
    }
    picture::start();
    if (KesuCartInsert(rom, size) != 0) {
        std::fprintf(stderr, "%s: %s cannot be inserted\n", PROGRAM, s.image);
        std::free(rom);
        return 1;
    }
    const int inserted = disc ? Insert_CD(s.image, disc == 2) : 0;
    if (inserted != 0) {
        std::fprintf(stderr, "%s: %s: the Sega CD drive refused the disc: %s\n", PROGRAM, s.image,
                     inserted == CDD_LOAD_NO_DATA ? "it holds no whole data sector" : "it cannot be opened");
        KesuExit();
        Kesu.rom = nullptr;
        std::free(rom);
        return 1;
    }
    if (s.wav && !sound::open(s.wav)) {
        std::fprintf(stderr, "%s: cannot write %s\n", PROGRAM, s.wav);
        std::free(rom);
        return 3;
    }

    const auto began = std::chrono::steady_clock::now();
    for (long i = 0; i < s.frames; i++) picture::run_frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("frames: %ld, seconds: %.3f, fps: %.1f\n", s.frames, seconds, seconds > 0 ? s.frames / seconds : 0.0);

    int status = 0;
    if (!sound::close()) {
        std::fprintf(stderr, "%s: cannot write %s\n", PROGRAM, s.wav);
        status = 3;
    }
    if (s.png) {
        int w = 0, h = 0;
        const std::vector<u8> rgb = picture::rgb(w, h);
        if (!picture::write_png(s.png, w, h, rgb)) {
            std::fprintf(stderr, "%s: cannot write %s\n", PROGRAM, s.png);
            status = 3;
        }
    }
    KesuExit();
    Kesu.rom = nullptr;
    std::free(rom);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    settings s;
    if (const int status = parse(argc, argv, s)) return status;
    return run(s);
}
