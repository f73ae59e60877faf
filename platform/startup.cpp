// Start-up: the stand-in's options, the memory stick directory, and the
// reset of every part.

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/audio.h"
#include "platform/gu.h"
#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/startup.h"

namespace plat {

// Made on first use, so it is ready whichever file asks first, and never deleted, so the reference
// stays valid even for code that runs while the program exits.
Settings &settings()
{
    static Settings *s = new Settings;
    return *s;
}

namespace {

// The words match in either case. Any other text returns false and leaves out unchanged.
bool parse_flag(const char *text, bool &out)
{
    if (std::strcmp(text, "1") == 0 || strcasecmp(text, "yes") == 0 || strcasecmp(text, "on") == 0) {
        out = true;
        return true;
    }
    if (std::strcmp(text, "0") == 0 || strcasecmp(text, "no") == 0 || strcasecmp(text, "off") == 0) {
        out = false;
        return true;
    }
    return false;
}

// Base 0 accepts decimal, hexadecimal with 0x and octal with a leading 0, so "0xfff00000" gives
// 4293918720 and "010" gives 8. Empty text, trailing characters as in "12x" and values above 32
// bits are refused without touching out.
bool parse_u32(const char *text, u32 &out)
{
    char *end;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (!*text || *end || v > 0xffffffffull)
        return false;
    out = (u32)v;
    return true;
}

// One option by name and value, from argv or the environment.
bool apply_option(PlatOptions &o, const std::string &name, const char *value, std::string &storage_ms,
                  std::string &storage_script)
{
    u32 n;
    if (name == "headless")
        return parse_flag(value, o.headless);
    if (name == "ms") {
        // PlatOptions holds only a pointer, so the text is copied into a string of the caller's,
        // which must live as long as the options are used. The pad script below works the same
        // way.
        storage_ms = value;
        o.ms_dir = storage_ms.c_str();
        return *value != 0;
    }
    if (name == "scale") {
        if (!parse_u32(value, n) || n > 16)
            return false;
        o.scale = (int)n;
        return true;
    }
    if (name == "clock") {
        // The flag alone cannot tell "real" from a misspelt word, so the return value checks for
        // the second word too; audio does the same.
        o.virtual_clock = std::strcmp(value, "virtual") == 0;
        return o.virtual_clock || std::strcmp(value, "real") == 0;
    }
    if (name == "audio") {
        o.audio_instant = std::strcmp(value, "instant") == 0;
        return o.audio_instant || std::strcmp(value, "realtime") == 0;
    }
    if (name == "pad-script") {
        storage_script = value;
        o.pad_script = storage_script.c_str();
        return *value != 0;
    }
    if (name == "time-base")
        return parse_u32(value, o.time_base);
    return false;
}

// Ties an environment variable to the option name used on the command line, so that both sources
// go through apply_option.
struct EnvName {
    const char *env;
    const char *option;
};

constexpr EnvName ENVIRONMENT[] = {
    {"MORVALUNE_HEADLESS", "headless"}, {"MORVALUNE_MS", "ms"},
    {"MORVALUNE_SCALE", "scale"},       {"MORVALUNE_CLOCK", "clock"},
    {"MORVALUNE_AUDIO", "audio"},       {"MORVALUNE_PAD_SCRIPT", "pad-script"},
    {"MORVALUNE_TIME_BASE", "time-base"},
};

}  // namespace
}  // namespace plat

using namespace plat;

// The environment is applied first and argv second to the same options, so a later value simply
// overwrites an earlier one.
int plat_startup(int argc, char **argv)
{
    PlatOptions o;
    static std::string ms, script;
    for (const EnvName &e : ENVIRONMENT) {
        const char *value = std::getenv(e.env);
        if (value && !apply_option(o, e.option, value, ms, script)) {
            std::fprintf(stderr, "morvalune: bad value of %s: %s\n", e.env, value);
            return -1;
        }
    }
    // Counts the arguments kept and is also the next slot to fill; the program name stays in slot
    // 0. From "prog --scale 2 file" the loop takes the option and its value, moves "file" to slot
    // 1 and returns 2.
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; i++) {
        const char *arg = argv[i];
        if (std::strncmp(arg, "--", 2) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        std::string name = arg + 2;
        const char *value = nullptr;
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
            // Points into argv rather than into name, so cutting the name short on the next line
            // does not affect it. The split is at the first equals sign, so a value may contain
            // more of them.
            value = arg + 2 + eq + 1;
            name.resize(eq);
        } else if (name == "headless") {
            // The bare form must not take the next word as its value, as the other options do.
            value = "1";
        } else if (i + 1 < argc) {
            value = argv[++i];
        }
        if (!value || !apply_option(o, name, value, ms, script)) {
            std::fprintf(stderr, "morvalune: bad option %s\n", arg);
            return -1;
        }
    }
    // Keeps the list ended by a null pointer after it has become shorter; if nothing was removed,
    // its own terminator still stands.
    if (kept < argc)
        argv[kept] = nullptr;
    return plat_startup_with(o) == 0 ? kept : -1;
}

int plat_startup_with(const PlatOptions &o)
{
    if (o.ms_dir && chdir(o.ms_dir) != 0) {
        std::fprintf(stderr, "morvalune: cannot enter the memory stick directory %s\n", o.ms_dir);
        return -1;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        std::fprintf(stderr, "morvalune: cannot read the working directory\n");
        return -1;
    }
    Settings &s = settings();
    // The old run is shut down before its settings are overwritten.
    if (s.started)
        plat_shutdown();
    s.started = true;
    s.headless = o.headless;
    // The option is true by default, so without the headless test a plain windowed start would get
    // the virtual clock.
    s.virtual_clock = o.headless && o.virtual_clock;
    s.audio_instant = o.headless && o.audio_instant;
    s.scale = o.scale;
    s.time_base = o.time_base;
    s.ms_root = cwd;
    // Drops trailing slashes but keeps a lone "/", which is the root directory itself.
    while (s.ms_root.size() > 1 && s.ms_root.back() == '/')
        s.ms_root.pop_back();

    kernel_reset(s.virtual_clock, s.time_base);
    events_reset();
    display_reset();
    audio_reset();
    io_reset();
    power_reset();
    script_reset();
    plat_gu_init();
    // On a failed load the started flag stays set, so plat_shutdown or the next start still
    // releases what was set up.
    if (o.pad_script && script_load_file(o.pad_script) != 0)
        return -1;
    return 0;
}

// Does nothing unless started, so a repeated call is harmless. In headless mode window_close finds
// only null handles.
void plat_shutdown(void)
{
    Settings &s = settings();
    if (!s.started)
        return;
    plat_audio_close();
    window_close();
    script_reset();
    events_reset();
    kernel_release_main();
    s.started = false;
}

bool plat_is_headless(void)
{
    return settings().headless;
}

void plat_headless_request_exit(void)
{
    request_exit();
}

void plat_headless_power_event(u32 flags)
{
    post_power_event(flags);
}

void plat_headless_advance_time(u32 us)
{
    advance_time(us);
}
