// morvalune-headless: runs a cartridge image for a number of frames without a
// display and without a speed limit, and reports the frame rate. It can keep
// the last frame as a PNG image, converted through CRAM as the frontend shows
// it, and all frames' sound as a WAV file. The machine starts as the
// frontend's defaults set it: its options and its order of preferred regions.
// A Sega CD disc image runs through the BIOS given with --bios, or else the
// one of its region that the working directory holds under a BIOS file name;
// a BIOS image alone runs as it is. A disc's CD audio tracks (MP3 files
// beside it) play through the program's CD audio player, which decodes on
// this thread here, and are heard in the WAV file like the rest of the sound.
//
// Exit status: 0 after the frames ran (or for --help), 1 for an image that
// cannot be opened, loaded or run, 2 for a bad command line, 3 when an output
// file cannot be written.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cd_names.h"
#include "core/bytes.h"
#include "core/cart.h"
#include "core/cd/cdd.h"
#include "core/file.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "psp/mp3.h"
#include "tools/headless/picture.h"
#include "tools/support/core_host.h"

namespace {

constexpr const char *PROGRAM = "morvalune-headless";
constexpr u32 DEFAULT_OPTIONS = 0x1c0f;     // the frontend's default
constexpr s32 DEFAULT_REGION_ORDER = 0x184; // the frontend's default: USA, Europe, Japan

constexpr const char *USAGE =
    "usage: morvalune-headless [OPTION]... IMAGE\n"
    "Runs a cartridge image (.bin, .gen, .smd, in a .zip, or a .cso), a Sega CD\n"
    "BIOS image or a Sega CD disc image for a number of frames as fast as it can\n"
    "and prints the frames per second.\n"
    "\n"
    "  --frames N              frames to run (default 600)\n"
    "  --region auto|jp|us|eu  the console's region (default auto):\n"
    "                            auto  from the image's header, preferring USA,\n"
    "                                  then Europe, then Japan\n"
    "                            jp    Japan: version register 0x20, 60 Hz\n"
    "                            us    USA: version register 0xa0, 60 Hz\n"
    "                            eu    Europe: version register 0xe0, 50 Hz\n"
    "  --accurate-timing       run every frame line by line (otherwise in blocks\n"
    "                          of lines, unless the line renderer meets a program\n"
    "                          with horizontal interrupts)\n"
    "  --renderer line|fast    the accurate line renderer (default) or the fast\n"
    "                          whole-frame renderer\n"
    "  --png FILE              keep the last frame as a PNG image\n"
    "  --wav FILE              keep the sound of all frames as a WAV file\n"
    "  --rate 11025|22050|44100  sound sample rate (default 22050)\n"
    "  --mono                  mono sound (default stereo)\n"
    "  --bios FILE             the Sega CD BIOS for a disc image (default: the\n"
    "                          BIOS of the disc's region in the working directory)\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 after the frames ran, 1 for an image that cannot be opened,\n"
    "loaded or run, 2 for a bad command line, 3 when an output file cannot be\n"
    "written.\n";

struct region_choice {
    const char *name;
    s32 code; // KesuRegionOverride: 0 from the header
};
constexpr region_choice REGIONS[] = {{"auto", 0}, {"jp", 1}, {"us", 4}, {"eu", 8}};

struct settings {
    const char *image = nullptr;
    long frames = 600;
    bool fast = false;
    bool accurate = false;
    s32 region = 0;
    const char *png = nullptr;
    const char *wav = nullptr;
    int rate = 22050;
    bool mono = false;
    bool help = false;
    const char *bios = nullptr;
};

int usage(const char *problem)
{
    std::fprintf(stderr, "%s: %s\n%s", PROGRAM, problem, USAGE);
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

bool parse_region(const char *text, s32 *out)
{
    for (const region_choice &r : REGIONS)
        if (std::strcmp(text, r.name) == 0) {
            *out = r.code;
            return true;
        }
    return false;
}

// 0 when the command line is usable, else the exit status.
int parse(int argc, char **argv, settings &s)
{
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needs_value = [&]() { return value ? (i++, true) : false; };
        if (arg == "--help" || arg == "-h") {
            s.help = true;
            return 0;
        } else if (arg == "--mono") {
            s.mono = true;
        } else if (arg == "--accurate-timing") {
            s.accurate = true;
        } else if (arg == "--frames") {
            if (!needs_value() || !parse_number(value, 1, 1000000000, &s.frames)) return usage("--frames takes a count from 1");
        } else if (arg == "--region") {
            if (!needs_value() || !parse_region(value, &s.region)) return usage("--region takes auto, jp, us or eu");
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

// The core's log lines since the last call, as one line without their
// frame and line prefixes: the reason the core gave for a refusal.
std::string logged_reason(void)
{
    std::string reason, &text = core_host_log_kept;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() > 11 && line[5] == ':' && line[9] == ':') line.erase(0, 11); // "%05i:%03i: "
        if (line.empty() || line.starts_with("allocated ")) continue;
        reason += (reason.empty() ? ": " : "; ") + line;
    }
    text.clear();
    return reason;
}

// The region the version register names: bit 7 overseas, bit 6 50 Hz.
const char *region_name(u8 version)
{
    if (!(version & 0x80)) return "Japan";
    return (version & 0x40) ? "Europe" : "USA";
}

// ---------------------------------------------------------------------------
// Sound: every frame's samples, appended to a WAV file as they come.

namespace sound {

s16 frame_buffer[2 * (44100 / 50 + 1)]; // the longest frame, in stereo
FILE *wav;
u64 data_bytes;
bool failed;

int channels(void) { return (KesuOptions & KOPT_STEREO) ? 2 : 1; }

// The RIFF header of 16-bit PCM data of the given length.
bool write_header(u32 bytes)
{
    u8 h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
    le_put32(h + 4, 36 + bytes);
    le_put16(h + 22, u32(channels()));
    le_put32(h + 24, u32(KesuSoundRate));
    le_put32(h + 28, u32(KesuSoundRate * channels() * 2));
    le_put16(h + 32, u32(channels() * 2));
    le_put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    le_put32(h + 40, bytes);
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
    if (s.accurate) KesuOptions |= KOPT_ACC_TIMING;
    if (s.mono) KesuOptions &= ~KOPT_STEREO;
    KesuRegionOverride = s.region;
    KesuAutoRegionOrder = DEFAULT_REGION_ORDER;
    KesuSoundRate = s.rate;
    KesuSoundOut = sound::frame_buffer;
    KesuWriteSound = sound::write_frame;

    int region = 0;
    const int disc = cd_disc_type(s.image, &region);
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

    // The file layer and the loader give their reasons for a refusal in
    // the log; they are shown with the refusal.
    core_host_log_kept.clear();
    core_host_log_keep = 1;
    kesu_file *f = KesuFileOpen(load_path);
    if (!f) {
        std::string reason = logged_reason();
        if (FILE *plain = std::fopen(load_path, "rb")) {
            std::fclose(plain);
        } else if (reason.empty()) {
            reason = std::string(": ") + std::strerror(errno);
        }
        std::fprintf(stderr, "%s: cannot open %s%s\n", PROGRAM, load_path, reason.c_str());
        return 1;
    }
    logged_reason();
    u8 *rom = nullptr;
    u32 size = 0;
    const int failed = KesuCartLoad(f, &rom, &size);
    KesuFileClose(f);
    if (failed) {
        core_host_log_keep = 0;
        std::fprintf(stderr, "%s: %s is not a %s image that can be loaded%s\n", PROGRAM, load_path,
                     disc ? "Sega CD BIOS" : "cartridge", logged_reason().c_str());
        return 1;
    }
    // What loads is not run unless it can be a game, as in the frontend.
    const bool plausible = cart_image_plausible(rom, size);
    core_host_log_keep = 0;
    if (!plausible) {
        std::fprintf(stderr, "%s: %s is not a %s image%s\n", PROGRAM, load_path, disc ? "Sega CD BIOS" : "cartridge",
                     logged_reason().c_str());
        std::free(rom);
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
    if (disc && mp3_init_synchronous() != 0)
        std::fprintf(stderr, "%s: the CD audio player cannot start (error %08x): no CD audio\n", PROGRAM, u32(mp3_error));

    std::printf("machine: %s, version register 0x%02x, %d Hz%s\n", region_name(Kesu.m.hw_version), Kesu.m.hw_version,
                Kesu.m.pal ? 50 : 60, s.accurate ? ", accurate timing" : "");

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
    mp3_deinit();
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
    if (s.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    return run(s);
}
