// The controller: live input in windowed mode, the pad script, and the
// script's timed actions (screenshots, exit requests) and waits for frames.

#include <pthread.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ctrl.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/kernel.h"

namespace plat {
namespace {

// Every line of a script has a time on the script's clock and a gate, the
// number of waits before it in the script: it takes effect once its time
// has come and those waits are over.
struct Action {
    u64 at;            // script time, microseconds
    size_t gate;
    std::string shot;  // empty: an exit request
};

// A "frames" line: the script's clock stands still at `at` until `frames`
// frames have been shown since the line before it took effect (`after`).
struct Wait {
    u64 at, after;
    u32 frames;
    bool counting = false;
    u32 base = 0;  // frames shown when the line before took effect
};

struct Script {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // the script may be set from any thread
    u64 start = 0;
    u64 waited = 0;  // stand-in time spent in waits, taken off the script's clock
    std::vector<PlatPadStep> steps;
    std::vector<size_t> step_gates;  // the gate of each step
    std::vector<Action> actions;     // in time order; done ones removed
    std::vector<Wait> waits;
    size_t waits_over = 0;
    int mode = PLAT_CTRL_MODE_DIGITAL;
};

Script g_script;

struct ButtonName {
    const char *name;
    u32 bit;
};

constexpr ButtonName BUTTON_NAMES[] = {
    {"SELECT", PLAT_BTN_SELECT}, {"START", PLAT_BTN_START},      {"UP", PLAT_BTN_UP},
    {"RIGHT", PLAT_BTN_RIGHT},   {"DOWN", PLAT_BTN_DOWN},        {"LEFT", PLAT_BTN_LEFT},
    {"L", PLAT_BTN_L},           {"R", PLAT_BTN_R},              {"TRIANGLE", PLAT_BTN_TRIANGLE},
    {"CIRCLE", PLAT_BTN_CIRCLE}, {"CROSS", PLAT_BTN_CROSS},      {"SQUARE", PLAT_BTN_SQUARE},
    {"HOME", PLAT_BTN_HOME},     {"HOLD", PLAT_BTN_HOLD},        {"NOTE", PLAT_BTN_NOTE},
};

bool parse_number(const std::string &text, u32 &out)
{
    if (text.empty())
        return false;
    char *end;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end || value > 0xffffffffu)
        return false;
    out = (u32)value;
    return true;
}

bool parse_buttons(const std::string &text, u32 &out)
{
    out = 0;
    if (text == "-")
        return true;
    if (parse_number(text, out))
        return true;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t plus = text.find('+', pos);
        std::string name = text.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos);
        bool known = false;
        for (const ButtonName &b : BUTTON_NAMES) {
            if (strcasecmp(name.c_str(), b.name) == 0) {
                out |= b.bit;
                known = true;
            }
        }
        if (!known)
            return false;
        if (plus == std::string::npos)
            break;
        pos = plus + 1;
    }
    return true;
}

std::vector<std::string> words_of(const char *line)
{
    std::vector<std::string> words;
    std::string word;
    for (const char *p = line; *p && *p != '#'; p++) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

struct Locked {
    Locked() { pthread_mutex_lock(&g_script.lock); }
    ~Locked() { pthread_mutex_unlock(&g_script.lock); }
};

// Replaces the script (lock held); times from now.
void script_set_locked(std::vector<PlatPadStep> steps, std::vector<size_t> step_gates, std::vector<Action> actions,
                       std::vector<Wait> waits)
{
    Script &s = g_script;
    s.start = now_us();
    s.waited = 0;
    s.steps = std::move(steps);
    s.step_gates = std::move(step_gates);
    s.step_gates.resize(s.steps.size(), 0);
    s.actions = std::move(actions);
    s.waits = std::move(waits);
    s.waits_over = 0;
}

// The script's clock now (lock held): the stand-in's time since the script
// was set, less the time spent in waits. Each call is a moment at which the
// script's lines take effect, so the frames a wait counts start from the
// first call after the line before it.
u64 script_time_locked()
{
    Script &s = g_script;
    u64 t = now_us() - s.start - s.waited;
    while (s.waits_over < s.waits.size()) {
        Wait &w = s.waits[s.waits_over];
        if (t < w.after)
            break;
        u32 shown = plat_headless_frames_shown();
        if (!w.counting) {
            w.counting = true;
            w.base = shown;
        }
        if (t < w.at)
            break;
        if (shown - w.base < w.frames)
            return w.at;
        s.waited += t - w.at;
        t = w.at;
        s.waits_over++;
    }
    return t;
}

// The buttons and nub the script holds now (0 and centre without a script).
u32 script_state(u8 *nub_x, u8 *nub_y)
{
    Locked guard;
    *nub_x = *nub_y = 128;
    u64 elapsed_ms = script_time_locked() / 1000;
    u32 buttons = 0;
    for (size_t i = 0; i < g_script.steps.size(); i++) {
        const PlatPadStep &step = g_script.steps[i];
        if (step.time_ms > elapsed_ms || g_script.step_gates[i] > g_script.waits_over)
            break;
        buttons = step.buttons;
        *nub_x = step.nub_x;
        *nub_y = step.nub_y;
    }
    return buttons;
}

void sample(PlatPadData *data)
{
    u8 nub_x, nub_y, live_x = 128, live_y = 128;
    u32 buttons = script_state(&nub_x, &nub_y);
    buttons |= window_buttons(&live_x, &live_y);
    // The live nub counts when it is pushed and the script's is at rest.
    if (nub_x == 128 && nub_y == 128) {
        nub_x = live_x;
        nub_y = live_y;
    }
    bool analog;
    {
        Locked guard;
        analog = g_script.mode == PLAT_CTRL_MODE_ANALOG;
    }
    data->timestamp = plat_time_us();
    data->buttons = buttons;
    data->nub_x = analog ? nub_x : 128;
    data->nub_y = analog ? nub_y : 128;
}

}  // namespace

void script_reset(void)
{
    Locked guard;
    script_set_locked({}, {}, {}, {});
    g_script.mode = PLAT_CTRL_MODE_DIGITAL;
}

int script_load_file(const char *path)
{
    FILE *f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "morvalune: cannot read the pad script %s\n", path);
        return -1;
    }
    std::vector<PlatPadStep> steps;
    std::vector<size_t> step_gates;
    std::vector<Action> actions;
    std::vector<Wait> waits;
    char line[512];
    int number = 0;
    bool ok = true;
    u32 last = 0;
    while (ok && std::fgets(line, sizeof line, f)) {
        number++;
        std::vector<std::string> w = words_of(line);
        if (w.empty())
            continue;
        u32 time_ms = 0;
        const u32 before = last;  // the line before's time (0 for the first line)
        ok = w.size() >= 2 && parse_number(w[0], time_ms) && time_ms >= last;
        last = time_ms;
        const u64 at = (u64)time_ms * 1000;
        if (ok && strcasecmp(w[1].c_str(), "exit") == 0) {
            ok = w.size() == 2;
            actions.push_back(Action{at, waits.size(), ""});
        } else if (ok && strcasecmp(w[1].c_str(), "shot") == 0) {
            ok = w.size() == 3;
            if (ok)
                actions.push_back(Action{at, waits.size(), w[2]});
        } else if (ok && strcasecmp(w[1].c_str(), "frames") == 0) {
            u32 frames = 0;
            ok = w.size() == 3 && parse_number(w[2], frames);
            waits.push_back(Wait{at, (u64)before * 1000, frames});
        } else if (ok) {
            PlatPadStep step{time_ms, 0};
            u32 x = 128, y = 128;
            ok = (w.size() == 2 || w.size() == 4) && parse_buttons(w[1], step.buttons);
            if (ok && w.size() == 4)
                ok = parse_number(w[2], x) && parse_number(w[3], y) && x < 256 && y < 256;
            step.nub_x = (u8)x;
            step.nub_y = (u8)y;
            steps.push_back(step);
            step_gates.push_back(waits.size());
        }
    }
    std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "morvalune: pad script %s, line %d: %s", path, number, line);
        return -1;
    }
    Locked guard;
    script_set_locked(std::move(steps), std::move(step_gates), std::move(actions), std::move(waits));
    return 0;
}

void script_run_due(void)
{
    for (;;) {
        Action due;
        {
            Locked guard;
            const u64 t = script_time_locked();
            if (g_script.actions.empty() || g_script.actions.front().at > t ||
                g_script.actions.front().gate > g_script.waits_over)
                return;
            due = g_script.actions.front();
            g_script.actions.erase(g_script.actions.begin());
        }
        if (due.shot.empty()) {
            request_exit();
        } else if (plat_screenshot(due.shot.c_str()) != 0) {
            std::fprintf(stderr, "morvalune: cannot save the screenshot %s\n", due.shot.c_str());
        }
    }
}

}  // namespace plat

using namespace plat;

int plat_ctrl_set_sampling_cycle(int cycle)
{
    return cycle == 0 ? 0 : PLAT_ERR_ILLEGAL_ARG;
}

int plat_ctrl_set_sampling_mode(int mode)
{
    if (mode != PLAT_CTRL_MODE_DIGITAL && mode != PLAT_CTRL_MODE_ANALOG)
        return PLAT_ERR_ILLEGAL_ARG;
    Locked guard;
    int previous = g_script.mode;
    g_script.mode = mode;
    return previous;
}

int plat_ctrl_read(PlatPadData *data)
{
    // Samples are taken at the vertical blank.
    plat_display_wait_vblank_start();
    sample(data);
    return 1;
}

int plat_ctrl_peek(PlatPadData *data)
{
    service_main_thread(false);
    sample(data);
    return 1;
}

void plat_headless_pad_script(const PlatPadStep *steps, int count)
{
    Locked guard;
    script_set_locked(std::vector<PlatPadStep>(steps, steps + (count > 0 ? count : 0)), {}, {}, {});
}

int plat_headless_pad_script_file(const char *path)
{
    return script_load_file(path);
}
