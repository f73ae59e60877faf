// The options menu and its four sub-menus (display with a live preview,
// Sega/Mega CD, advanced, rewind), with saving and loading of the
// configuration.

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "common/config.h"
#include "common/loader.h"
#include "common/menu.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "platform/platform.h"
#include "psp/menu.h"
#include "psp/preview_pictures.h"
#include "psp/psp.h"
#include "psp/rewind.h"
#include "psp/video.h"

namespace {

// Runs the options menu and its sub-menus over static line tables, with current_config as the
// working copy. menu_loop_options first copies the core's live settings into it, then repeats one
// cycle: draw, wait for a key, step the selection, turn it into a line id and act on that id.
// me_process gets the first try at a line, and the switches handle those it leaves alone. Leaving
// with CROSS or saving calls menu_apply_config. A few values bypass the copy and are changed
// directly: the automatic region order, the CD buffer size, the save slot and the rewind settings.
constexpr u32 BTN_START = PLAT_BTN_START, BTN_UP = PLAT_BTN_UP, BTN_DOWN = PLAT_BTN_DOWN;
constexpr u32 BTN_LEFT = PLAT_BTN_LEFT, BTN_RIGHT = PLAT_BTN_RIGHT;
constexpr u32 BTN_CIRCLE = PLAT_BTN_CIRCLE, BTN_CROSS = PLAT_BTN_CROSS;
constexpr u32 OPTION_KEYS = BTN_CROSS | BTN_CIRCLE | BTN_UP | BTN_DOWN | BTN_LEFT | BTN_RIGHT;

// The line ids are unique across all menus, which lets simple_options test for the "done" line of
// either of its tables without knowing which one it shows.
constexpr int MID_OPT_RENDERER = 12;
constexpr int MID_OPT_ACC_TIMING = 14;
constexpr int MID_OPT_ACC_SPRITES = 15;
constexpr int MID_OPT_SHOW_FPS = 16;
constexpr int MID_OPT_FRAMESKIP = 17;
constexpr int MID_OPT_ENABLE_SOUND = 18;
constexpr int MID_OPT_SOUND_QUALITY = 19;
constexpr int MID_OPT_6BUTTON_PAD = 21;
constexpr int MID_OPT_REGION = 22;
constexpr int MID_OPT_SRAM_STATES = 23;
constexpr int MID_OPT_CONFIRM_STATES = 24;
constexpr int MID_OPT_SAVE_SLOT = 25;
constexpr int MID_OPT_CPU_CLOCK = 26;
constexpr int MID_OPT_CD_OPTIONS = 27;
constexpr int MID_OPT_ADV_OPTIONS = 28;
constexpr int MID_OPT_REWIND_OPTIONS = 29;
constexpr int MID_OPT_DISP_OPTIONS = 30;
constexpr int MID_OPT_SAVECFG = 31;
constexpr int MID_OPT_SAVECFG_GAME = 32;
constexpr int MID_OPT_LOADCFG = 33;

constexpr int MID_ADV_Z80 = 39;
constexpr int MID_ADV_FM = 40;
constexpr int MID_ADV_PSG = 41;
constexpr int MID_ADV_GZIP_STATES = 42;
constexpr int MID_ADV_NO_LAST_ROM = 43;
constexpr int MID_ADV_STATUS_LINE = 46;
constexpr int MID_ADV_NO_FRMLIMIT = 47;
constexpr int MID_ADV_DONE = 48;

constexpr int MID_DISP_SCALE = 49;
constexpr int MID_DISP_HSCALE32 = 50;
constexpr int MID_DISP_HSCALE40 = 51;
constexpr int MID_DISP_PRESET_UNSCALED = 52;
constexpr int MID_DISP_PRESET_4_3 = 53;
constexpr int MID_DISP_PRESET_FULLSCREEN = 54;
constexpr int MID_DISP_BILINEAR = 55;
constexpr int MID_DISP_VSYNC = 56;
constexpr int MID_DISP_GAMMA = 57;
constexpr int MID_DISP_DONE = 58;

constexpr int MID_REWIND_SAVE_RATE = 59;
constexpr int MID_REWIND_REPLAY_DELAY = 60;
constexpr int MID_REWIND_DONE = 61;

constexpr int MID_CD_BIOS_US = 62;
constexpr int MID_CD_BIOS_EU = 63;
constexpr int MID_CD_BIOS_JP = 64;
constexpr int MID_CD_LEDS = 65;
constexpr int MID_CD_CDDA = 66;
constexpr int MID_CD_PCM = 67;
constexpr int MID_CD_READAHEAD = 68;
constexpr int MID_CD_SAVERAM_CART = 69;
constexpr int MID_CD_SCALEROT = 70;
constexpr int MID_CD_BETTER_SYNC = 71;
constexpr int MID_CD_DONE = 72;

emu_config &cfg = current_config;
// The option words as the menu tables edit them.
int *const emu_opt = reinterpret_cast<int *>(&current_config.emu_opt);
int *const kesu_opt = reinterpret_cast<int *>(&current_config.kesu_opt);

// Lines without a name get their text from menu_opt_cust_draw, so a new one needs a case there.
// ME_ONOFF lines give an option word and the bit to flip. The lowest frameskip, -1, is shown as
// "Auto". The load line has to stay last: it comes and goes with the profile number, and there it
// shifts no other line.
menu_entry opt_entries[] = {
    {nullptr, ME_ACTION, MID_OPT_RENDERER, nullptr, 0, 0, 0, 1},
    {"Accurate timing (slower)", ME_ONOFF, MID_OPT_ACC_TIMING, kesu_opt, KOPT_ACC_TIMING, 0, 0, 1},
    {"Accurate sprites (slower)", ME_ONOFF, MID_OPT_ACC_SPRITES, kesu_opt, KOPT_ACC_SPRITES, 0, 0, 1},
    {"Show FPS", ME_ONOFF, MID_OPT_SHOW_FPS, emu_opt, EOPT_SHOW_FPS, 0, 0, 1},
    {nullptr, ME_RANGE, MID_OPT_FRAMESKIP, &current_config.frameskip, 0, -1, 16, 1},
    {"Enable sound", ME_ONOFF, MID_OPT_ENABLE_SOUND, emu_opt, EOPT_EN_SOUND, 0, 0, 1},
    {nullptr, ME_ACTION, MID_OPT_SOUND_QUALITY, nullptr, 0, 0, 0, 1},
    {"6 button pad", ME_ONOFF, MID_OPT_6BUTTON_PAD, kesu_opt, KOPT_6BUTTON, 0, 0, 1},
    {nullptr, ME_ACTION, MID_OPT_REGION, nullptr, 0, 0, 0, 1},
    {"Use SRAM/BRAM savestates", ME_ONOFF, MID_OPT_SRAM_STATES, emu_opt, EOPT_USE_SRAM, 0, 0, 1},
    {nullptr, ME_ACTION, MID_OPT_CONFIRM_STATES, nullptr, 0, 0, 0, 1},
    {"Save slot", ME_RANGE, MID_OPT_SAVE_SLOT, &state_slot, 0, 0, 9, 1},
    {nullptr, ME_ACTION, MID_OPT_CPU_CLOCK, nullptr, 0, 0, 0, 1},
    {"[Display options]", ME_ACTION, MID_OPT_DISP_OPTIONS, nullptr, 0, 0, 0, 1},
    {"[Sega/Mega CD options]", ME_ACTION, MID_OPT_CD_OPTIONS, nullptr, 0, 0, 0, 1},
    {"[Advanced options]", ME_ACTION, MID_OPT_ADV_OPTIONS, nullptr, 0, 0, 0, 1},
    {"[Rewind options]", ME_ACTION, MID_OPT_REWIND_OPTIONS, nullptr, 0, 0, 0, 1},
    {nullptr, ME_ACTION, MID_OPT_SAVECFG, nullptr, 0, 0, 0, 1},
    {"Save cfg for current game only", ME_ACTION, MID_OPT_SAVECFG_GAME, nullptr, 0, 0, 0, 1},
    {nullptr, ME_ACTION, MID_OPT_LOADCFG, nullptr, 0, 0, 0, 1},
};

// The order counts: display_options knows the two horizontal scale lines by their positions, 1 for
// low and 2 for high resolution.
menu_entry gfx_entries[] = {
    {nullptr, ME_ACTION, MID_DISP_SCALE, nullptr, 0, 0, 0, 1},
    {nullptr, ME_ACTION, MID_DISP_HSCALE32, nullptr, 0, 0, 0, 1},
    {nullptr, ME_ACTION, MID_DISP_HSCALE40, nullptr, 0, 0, 0, 1},
    {nullptr, ME_ONOFF, MID_DISP_BILINEAR, &current_config.bilinear, 1, 0, 0, 1},
    {nullptr, ME_RANGE, MID_DISP_GAMMA, &current_config.gamma, 0, -4, 16, 1},
    {nullptr, ME_ACTION, MID_DISP_VSYNC, nullptr, 0, 0, 0, 1},
    {"Set to unscaled centered", ME_ACTION, MID_DISP_PRESET_UNSCALED, nullptr, 0, 0, 0, 1},
    {"Set to 4:3 scaled", ME_ACTION, MID_DISP_PRESET_4_3, nullptr, 0, 0, 0, 1},
    {"Set to fullscreen", ME_ACTION, MID_DISP_PRESET_FULLSCREEN, nullptr, 0, 0, 0, 1},
    {"done", ME_ACTION, MID_DISP_DONE, nullptr, 0, 0, 0, 1},
};

// The three BIOS lines must come first and in this order, because cd_options uses the selection
// itself as index into the names, the found flags and bios_regions.
menu_entry cd_entries[] = {
    {nullptr, ME_ACTION, MID_CD_BIOS_US, nullptr, 0, 0, 0, 1},
    {nullptr, ME_ACTION, MID_CD_BIOS_EU, nullptr, 0, 0, 0, 1},
    {nullptr, ME_ACTION, MID_CD_BIOS_JP, nullptr, 0, 0, 0, 1},
    {"CD LEDs", ME_ONOFF, MID_CD_LEDS, emu_opt, EOPT_CD_LEDS, 0, 0, 1},
    {"CDDA audio (using mp3s)", ME_ONOFF, MID_CD_CDDA, kesu_opt, KOPT_MCD_CDDA, 0, 0, 1},
    {"PCM audio", ME_ONOFF, MID_CD_PCM, kesu_opt, KOPT_MCD_PCM, 0, 0, 1},
    {nullptr, ME_ACTION, MID_CD_READAHEAD, nullptr, 0, 0, 0, 1},
    {"SaveRAM cart", ME_ONOFF, MID_CD_SAVERAM_CART, kesu_opt, KOPT_MCD_RAMCART, 0, 0, 1},
    {"Scale/Rot. fx (slow)", ME_ONOFF, MID_CD_SCALEROT, kesu_opt, KOPT_MCD_SCALEROT, 0, 0, 1},
    {"Better sync (slow)", ME_ONOFF, MID_CD_BETTER_SYNC, kesu_opt, KOPT_MCD_SYNC, 0, 0, 1},
    {"done", ME_ACTION, MID_CD_DONE, nullptr, 0, 0, 0, 1},
};

menu_entry adv_entries[] = {
    {"Emulate Z80", ME_ONOFF, MID_ADV_Z80, kesu_opt, KOPT_EMU_Z80, 0, 0, 1},
    {"Emulate YM2612 (FM)", ME_ONOFF, MID_ADV_FM, kesu_opt, KOPT_EMU_FM, 0, 0, 1},
    {"Emulate SN76496 (PSG)", ME_ONOFF, MID_ADV_PSG, kesu_opt, KOPT_EMU_PSG, 0, 0, 1},
    {"gzip savestates", ME_ONOFF, MID_ADV_GZIP_STATES, emu_opt, EOPT_GZIP_SAVES, 0, 0, 1},
    {"Don't save last used ROM", ME_ONOFF, MID_ADV_NO_LAST_ROM, emu_opt, EOPT_NO_LAST_ROM, 0, 0, 1},
    {"Status line in main menu", ME_ONOFF, MID_ADV_STATUS_LINE, emu_opt, EOPT_STATUS_LINE, 0, 0, 1},
    {"Disable frame limitter", ME_ONOFF, MID_ADV_NO_FRMLIMIT, emu_opt, EOPT_NO_FRMLIMIT, 0, 0, 1},
    {"done", ME_ACTION, MID_ADV_DONE, nullptr, 0, 0, 0, 1},
};

// The two values are drawn as numbers; the rewind menu steps them itself,
// within bounds of its own.
menu_entry rewind_entries[] = {
    {"Save rate (in frames)", ME_RANGE, MID_REWIND_SAVE_RATE, &rewind_save_rate, 0, 0, 0, 1},
    {"Replay delay (in milisecs)", ME_RANGE, MID_REWIND_REPLAY_DELAY, &rewind_replay_delay, 0, 0, 0, 1},
    {"done", ME_ACTION, MID_REWIND_DONE, nullptr, 0, 0, 0, 1},
};

template <size_t N> constexpr int count_of(const menu_entry (&)[N]) { return (int)N; }

// The automatic region orders, in the order the region line steps through.
constexpr s32 region_orders[6] = {0x148, 0x184, 0x814, 0x418, 0x841, 0x481};

// -1 for an order that is not in the table; the callers treat that as a place behind the last one.
int region_order_index(s32 order)
{
    for (int i = 0; i < 6; i++)
        if (region_orders[i] == order) return i;
    return -1;
}

// One screen's input: the word of menu_wait_input, or the one a held-key
// loop read last.
struct input_source {
    u32 pending = 0;
    bool has_pending = false;
    u32 next(u32 keys)
    {
        // A kept word is handed out once and without waiting. That way a button pressed while LEFT
        // or RIGHT was held still reaches the menu that ran the loop.
        if (has_pending) {
            has_pending = false;
            return pending;
        }
        return menu_wait_input(keys, 0);
    }
    void keep(u32 word)
    {
        pending = word;
        has_pending = true;
    }
};

// Wraps at both ends. count is the number of lines that can be selected, which in the options menu
// is less than the table size while lines are disabled.
int wrap_step(int cursor, u32 keys, int count)
{
    if (keys & BTN_UP) cursor = cursor > 0 ? cursor - 1 : count - 1;
    if (keys & BTN_DOWN) cursor = cursor < count - 1 ? cursor + 1 : 0;
    return cursor;
}

// Keeps a kept selection on an enabled line.
int clamp_selection(int sel, const menu_entry *table, int count)
{
    // With 20 lines and the load line disabled, a kept selection of 19 becomes 18, the last line
    // left.
    const int enabled = me_count_enabled(table, count);
    return sel >= enabled ? enabled - 1 : sel;
}

const char *renderer_name(void)
{
    // The fast bit wins: while it is set, EOPT_ACC_RENDER makes no difference to the name.
    if (cfg.kesu_opt & KOPT_FAST_RENDERER) return "fast";
    return (cfg.emu_opt & EOPT_ACC_RENDER) ? "accurate" : " 8bit accurate";
}

void region_text(char *out, size_t size)
{
    const int r = cfg.region_override;
    if (r) {
        // The highest bit decides: 8 Europe, 4 USA, 2 and 1 Japan. Anything above the low four
        // bits is "unknown".
        const char *name = (r & ~0xf) ? "unknown" : (r & 8) ? "      Europe" : (r & 4) ? "      USA"
                                                 : (r & 2) ? "      Japan PAL" : "      Japan NTSC";
        std::snprintf(out, size, "%s", name);
        return;
    }
    std::snprintf(out, size, "Auto:");
    for (int shift = 0; shift < 12; shift += 4) {
        // The order is read from the lowest digit up: 0x148 gives 8, 4, 1 and so the text "Auto:
        // EU US JP". A digit without a region adds nothing.
        const int code = (KesuAutoRegionOrder >> shift) & 0xf;
        const char *name = (code == 1 || code == 2) ? " JP" : code == 4 ? " US" : code == 8 ? " EU" : "";
        std::strncat(out, name, size - std::strlen(out) - 1);
    }
}

void menu_opt_cust_draw(const menu_entry *entry, int x, int y, void *)
{
    switch (entry->id) {
    case MID_OPT_RENDERER:
        text_out16_fmt(x, y, "Renderer:                  %s", renderer_name());
        break;
    case MID_OPT_FRAMESKIP:
        if (cfg.frameskip < 0) text_out16_fmt(x, y, "Frameskip                  %s", "Auto");
        else text_out16_fmt(x, y, "Frameskip                  %i", cfg.frameskip);
        break;
    case MID_OPT_SOUND_QUALITY:
        text_out16_fmt(x, y, "Sound Quality:     %5iHz %s", cfg.sound_rate,
                       (cfg.kesu_opt & KOPT_STEREO) ? "stereo" : "mono");
        break;
    case MID_OPT_REGION: {
        char text[32];
        region_text(text, sizeof text);
        text_out16_fmt(x, y, "Region:              %s", text);
        break;
    }
    case MID_OPT_CONFIRM_STATES: {
        static const char *const names[4] = {"OFF", "writes", "loads", "both"};
        // The two flags form an index into names: saving counts 1 and loading 2, so both together
        // give 3.
        const int v = ((cfg.emu_opt & EOPT_CONFIRM_SAVE) ? 1 : 0) + ((cfg.emu_opt & EOPT_CONFIRM_LOAD) ? 2 : 0);
        text_out16_fmt(x, y, "Confirm savestate          %s", names[v]);
        break;
    }
    case MID_OPT_CPU_CLOCK:
        // The bus clock is not stored; it is shown as half the CPU clock, rounded down, so 333
        // gives 333/166.
        text_out16_fmt(x, y, "CPU/bus clock       %3i/%3iMHz", cfg.cpu_clock, cfg.cpu_clock / 2);
        break;
    case MID_OPT_SAVECFG:
        // Profile 0 is the default and is shown without a number.
        if (config_profile) text_out16_fmt(x, y, "Save cfg as default (profile: %i)", config_profile);
        else text_out16_fmt(x, y, "Save cfg as default");
        break;
    case MID_OPT_LOADCFG:
        text_out16_fmt(x, y, "Load cfg from profile %i", config_profile);
        break;
    default:
        log_printf("%s: unimplemented (%i)\n", "menu_opt_cust_draw", entry->id);
        break;
    }
}

void menu_opt_draw(int selection)
{
    menu_bg_draw();
    menu_draw_selection(89, 40 + 10 * selection, 284);
    me_draw(opt_entries, count_of(opt_entries), 105, 40, menu_opt_cust_draw, nullptr);
    menu_flip();
}

void menu_gfx_cust_draw(const menu_entry *entry, int x, int y, void *)
{
    switch (entry->id) {
    case MID_DISP_SCALE:
        text_out16_fmt(x, y, "Scale factor:                      %.2f", (double)cfg.scale);
        break;
    case MID_DISP_HSCALE32:
        text_out16_fmt(x, y, "Hor. scale (for low res. games):   %.2f", (double)cfg.hscale32);
        break;
    case MID_DISP_HSCALE40:
        text_out16_fmt(x, y, "Hor. scale (for hi res. games):    %.2f", (double)cfg.hscale40);
        break;
    case MID_DISP_BILINEAR:
        text_out16_fmt(x, y, "Bilinear filtering                 %s", cfg.bilinear ? "ON" : "OFF");
        break;
    case MID_DISP_GAMMA:
        text_out16_fmt(x, y, "Gamma adjustment                  %2i", cfg.gamma);
        break;
    case MID_DISP_VSYNC: {
        // Without EOPT_VSYNC the answer is "never", whatever the adaptive bit says.
        const char *name = !(cfg.emu_opt & EOPT_VSYNC)         ? "    never"
                           : (cfg.emu_opt & EOPT_VSYNC_ADAPT) ? "sometimes"
                                                              : "   always";
        text_out16_fmt(x, y, "Wait for vsync (slow)         %s", name);
        break;
    }
    default:
        break;
    }
}

void menu_gfx_draw(int selection)
{
    menu_bg_draw();
    menu_draw_selection(64, 66 + 10 * selection, 316);
    me_draw(gfx_entries, count_of(gfx_entries), 80, 66, menu_gfx_cust_draw, nullptr);
    menu_flip();
}

// Moves a float option by 0.01 per redraw while LEFT or RIGHT is held,
// keeping it above 0; returns the pad word read last.
template <class Redraw> u32 held_float_loop(float &value, Redraw redraw)
{
    // The pad is read again after each redraw, so five passes with RIGHT held take 1.00 to 1.05.
    // If both directions are held, LEFT wins.
    u32 pad;
    while ((pad = psp_pad_read(0)) & (BTN_LEFT | BTN_RIGHT)) {
        double v = (double)value + ((pad & BTN_LEFT) ? -0.01 : 0.01);
        value = (float)v;
        // A step from 0.01 down would end at or near zero, and a scale must stay positive.
        if (value <= 0) value = 0.01f;
        redraw();
        // Without this exit a held button would keep the loop going after the program was asked to
        // quit.
        if (menu_leave_requested()) break;
    }
    return pad;
}

void display_options(void)
{
    static int sel;
    const int count = count_of(gfx_entries);
    // k is the kind of picture in the background: 1 for a 256-pixel screen, 0 for 320. It starts
    // with the width the machine is set to, bit 0 of video register 12.
    int k = (Kesu.video.reg[12] & 1) ? 0 : 1;
    input_source input;
    while (!menu_leave_requested()) {
        menu_gfx_draw(sel);
        const u32 keys = input.next(OPTION_KEYS);
        const int old_sel = sel;
        sel = wrap_step(sel, keys, count);
        if (sel != old_sel) {
            // Moving onto a horizontal scale line brings up a picture of the width that line
            // applies to. The test of k avoids drawing the same picture again.
            if (sel == 2 && k == 1) menu_gfx_preview(k = 0);
            else if (sel == 1 && k == 0) menu_gfx_preview(k = 1);
        }
        const int id = me_index2id(gfx_entries, count, sel);
        if (keys & (BTN_LEFT | BTN_RIGHT)) {
            me_process(gfx_entries, count, id, (keys & BTN_RIGHT) != 0);
            // Points to the scale behind the line, or is null for the lines that are not scales.
            float *value = id == MID_DISP_SCALE ? &cfg.scale : id == MID_DISP_HSCALE32 ? &cfg.hscale32
                           : id == MID_DISP_HSCALE40 ? &cfg.hscale40 : nullptr;
            if (value) {
                // The selection can already be on a scale line when the menu opens, with k still
                // following the game, so k is set again before the value moves.
                if (id == MID_DISP_HSCALE32) k = 1;
                if (id == MID_DISP_HSCALE40) k = 0;
                input.keep(held_float_loop(*value, [&] {
                    // The preview goes first because it replaces the background on which the menu
                    // is then drawn.
                    menu_gfx_preview(k);
                    menu_gfx_draw(sel);
                }));
            } else if (id == MID_DISP_BILINEAR || id == MID_DISP_GAMMA) {
                menu_gfx_preview(k);
            } else if (id == MID_DISP_VSYNC) {
                // Bit 0 is vsync and bit 1 its adaptive form. RIGHT goes 0, 1, 3 and LEFT back 3,
                // 1, 0, that is never, always, sometimes. The value 2, adaptive without vsync, is
                // not produced by these steps.
                int v = ((cfg.emu_opt & EOPT_VSYNC) ? 1 : 0) + ((cfg.emu_opt & EOPT_VSYNC_ADAPT) ? 2 : 0);
                v = (keys & BTN_RIGHT) ? (2 * v + 1 < 3 ? 2 * v + 1 : 3) : v / 2;
                cfg.emu_opt = (cfg.emu_opt & ~(EOPT_VSYNC | EOPT_VSYNC_ADAPT)) | ((v & 1) ? EOPT_VSYNC : 0) |
                              ((v & 2) ? EOPT_VSYNC_ADAPT : 0);
            }
        }
        if (keys & BTN_CIRCLE) {
            me_process(gfx_entries, count, id, 1);
            struct preset {
                int id;
                float scale, hscale32, hscale40;
            } static const presets[] = {{MID_DISP_PRESET_UNSCALED, 1.0f, 1.0f, 1.0f},
                                        {MID_DISP_PRESET_4_3, 1.2f, 1.25f, 1.0f},
                                        {MID_DISP_PRESET_FULLSCREEN, 1.2f, 1.56f, 1.25f}};
            for (const preset &p : presets)
                if (p.id == id) {
                    cfg.scale = p.scale;
                    cfg.hscale32 = p.hscale32;
                    cfg.hscale40 = p.hscale40;
                }
            // These lines change the picture, so the background is drawn again; the choice itself
            // shows with the next pass.
            if (id == MID_DISP_BILINEAR || id == MID_DISP_PRESET_UNSCALED || id == MID_DISP_PRESET_4_3 ||
                id == MID_DISP_PRESET_FULLSCREEN)
                menu_gfx_preview(k);
            if (id == MID_DISP_DONE) return;
        }
        if (keys & BTN_CROSS) return;
    }
}

struct bios_names {
    char name[3][32];  // USA, Europe, Japan
};
// Region codes as in region_text, in the order of the BIOS lines.
constexpr int bios_regions[3] = {4, 8, 1};

void menu_cd_cust_draw(const menu_entry *entry, int x, int y, void *param)
{
    const bios_names *names = static_cast<const bios_names *>(param);
    switch (entry->id) {
    case MID_CD_BIOS_US:
        text_out16_fmt(x, y, "USA BIOS:     %s", names->name[0]);
        break;
    case MID_CD_BIOS_EU:
        text_out16_fmt(x, y, "EUR BIOS:     %s", names->name[1]);
        break;
    case MID_CD_BIOS_JP:
        text_out16_fmt(x, y, "JAP BIOS:     %s", names->name[2]);
        break;
    case MID_CD_READAHEAD:
        // The size is counted in units of 2K: 64 is shown as 128K, the largest value 8192 as
        // 16384K.
        if (KesuCdBufferSize < 2) text_out16_fmt(x, y, "ReadAhead buffer      %s", "     OFF");
        else text_out16_fmt(x, y, "ReadAhead buffer      %5iK", KesuCdBufferSize * 2);
        break;
    default:
        break;
    }
}

// 1 when a BIOS test was started (engine_state is then KGS_ReloadRom).
int cd_options(void)
{
    static int sel;
    const int count = count_of(cd_entries);
    bios_names names;
    bool found[3];
    // The BIOS files are looked up once, on entry. Only the name behind the last '/' is kept, cut
    // to 31 characters if need be.
    for (int i = 0; i < 3; i++) {
        const char *path = nullptr;
        found[i] = find_bios(bios_regions[i], &path) == 1;
        const char *slash = found[i] ? std::strrchr(path, '/') : nullptr;
        std::snprintf(names.name[i], sizeof names.name[i], "%s", found[i] ? (slash ? slash + 1 : path) : "NOT FOUND");
    }
    menu_error_msg[0] = 0;

    while (!menu_leave_requested()) {
        menu_bg_draw();
        menu_draw_selection(89, 76 + 10 * sel, 246);
        me_draw(cd_entries, count, 105, 76, menu_cd_cust_draw, &names);
        // Guards found[sel], which has just three elements.
        const bool on_bios = sel < 3;
        if (on_bios && found[sel]) text_out16_fmt(105, 250, "Press start to test selected BIOS");
        menu_flip();

        const u32 keys = menu_wait_input(OPTION_KEYS | BTN_START, 0);
        sel = wrap_step(sel, keys, count);
        const int id = me_index2id(cd_entries, count, sel);
        if (keys & (BTN_LEFT | BTN_RIGHT)) {
            if (id == MID_CD_READAHEAD) {
                s32 &size = KesuCdBufferSize;
                // LEFT halves the size and switches the buffer off below 64: 128, 64, 0. RIGHT
                // goes from 0 to 64 and then doubles up to 8192.
                if (keys & BTN_LEFT) size = size / 2 < 64 ? 0 : size / 2;
                else size = size < 64 ? 64 : size * 2 > 8192 ? 8192 : size * 2;
            } else {
                me_process(cd_entries, count, id, (keys & BTN_RIGHT) != 0);
            }
        }
        if (keys & BTN_CIRCLE) {
            me_process(cd_entries, count, id, 1);
            if (id == MID_CD_DONE) return 0;
        }
        if ((keys & BTN_START) && sel < 3) {
            const char *path = nullptr;
            // Looked up again, since only the bare name was kept for the screen and the loader
            // needs the whole path.
            if (find_bios(bios_regions[sel], &path) == 1) {
                std::snprintf(rom_file_name, sizeof rom_file_name, "%s", path);
                engine_state = KGS_ReloadRom;
                // Tells the options menu to return at once, so that the reload set up here can
                // start.
                return 1;
            }
        }
        if (keys & BTN_CROSS) return 0;
    }
    return 0;
}

// The advanced and rewind sub-menus: the same screen, their own values.
void simple_options(menu_entry *table, int count, int &sel, bool rewind)
{
    while (!menu_leave_requested()) {
        menu_bg_draw();
        menu_draw_selection(89, 66 + 10 * sel, 252);
        me_draw(table, count, 105, 66, nullptr, nullptr);
        menu_flip();
        const u32 keys = menu_wait_input(OPTION_KEYS, 0);
        sel = wrap_step(sel, keys, count);
        const int id = me_index2id(table, count, sel);
        if (keys & (BTN_LEFT | BTN_RIGHT)) {
            const int dir = (keys & BTN_RIGHT) ? 1 : -1;
            // One step up or down, held within lo and hi: a save rate of 120 stays 120 on RIGHT,
            // and 5 stays 5 on LEFT.
            auto step = [dir](int &v, int by, int lo, int hi) {
                v += dir * by;
                v = v < lo ? lo : v > hi ? hi : v;
            };
            if (!rewind) me_process(table, count, id, dir > 0);
            else if (id == MID_REWIND_SAVE_RATE) step(rewind_save_rate, 5, 5, 120);
            else if (id == MID_REWIND_REPLAY_DELAY) step(rewind_replay_delay, 50, 50, 1000);
        }
        if (keys & BTN_CIRCLE) {
            if (!rewind) me_process(table, count, id, 1);
            // Can test both ids because no line of one table shares an id with the other.
            if (id == MID_ADV_DONE || id == MID_REWIND_DONE) return;
        }
        if (keys & BTN_CROSS) return;
    }
}

void enable_profile_line(void)
{
    // Loading is offered only for a profile other than the loaded one. This has to run after each
    // change of config_profile, and the selection must then be clamped, as the line may just have
    // gone from under it.
    me_enable(opt_entries, count_of(opt_entries), MID_OPT_LOADCFG, config_profile != config_profile_loaded);
}

// A picture drawn from the machine's video state as the menu background.
void draw_preview_frame(void)
{
    // Cleared first so that nothing of the menu drawn before shows around the picture. A pixel
    // takes two bytes.
    std::memset(back_fb, 0, FB_PITCH * PLAT_SCREEN_HEIGHT * 2);
    render_menu_frame();
    menu_bg_load(1, 0);
}

}  // namespace

void menu_gfx_preview(int low_res)
{
    const bool game = rom_data != nullptr;
    const bool game_is_low_res = !(Kesu.video.reg[12] & 1);
    // When the loaded game already has the wanted width, its own picture is used and the machine's
    // video state is left alone. Otherwise a built-in state is put into the machine, drawn, and
    // exchanged for the game's again.
    if (game && game_is_low_res == (low_res != 0)) {
        draw_preview_frame();
        return;
    }
    // menu_bg is the scratch space for the unpacked picture.
    u8 *snapshot = reinterpret_cast<u8 *>(menu_bg);
    static_assert(sizeof menu_bg >= PREVIEW_STATE_BYTES);
    // For zlib this is the room in the buffer on the way in and the unpacked length on the way
    // out.
    uLongf size = PREVIEW_STATE_BYTES;
    const int ret = low_res ? uncompress(snapshot, &size, preview_h32_packed, preview_h32_packed_size)
                            : uncompress(snapshot, &size, preview_h40_packed, preview_h40_packed_size);
    // A stream that unpacks without error but to another length is refused too, as
    // preview_state_load expects the full layout. It is logged as Z_DATA_ERROR.
    if (ret != Z_OK || size != PREVIEW_STATE_BYTES) {
        log_printf("uncompress returned %i\n", ret != Z_OK ? ret : Z_DATA_ERROR);
        draw_preview_frame();
        return;
    }
    u8 *backup = nullptr;
    // With a game loaded, its video state must be saved before it is overwritten. If there is no
    // memory for that, the game's picture is shown even though its width is the other one.
    if (game && !(backup = preview_backup())) {
        draw_preview_frame();
        return;
    }
    // Has to come before the drawing: the unpacked state lies in menu_bg, which the drawing fills
    // with the new background.
    preview_state_load(snapshot);
    draw_preview_frame();
    // Without a game there is no backup, and the built-in state simply stays in the machine.
    if (backup) preview_restore(backup);
}

int menu_loop_options(void)
{
    static int sel;
    const int count = count_of(opt_entries);
    // The core's settings are copied into the configuration first, so the menu shows and edits
    // what is in force and not what was last loaded.
    cfg.kesu_opt = KesuOptions;
    cfg.sound_rate = KesuSoundRate;
    cfg.region_override = KesuRegionOverride;
    me_enable(opt_entries, count, MID_OPT_SAVECFG_GAME, rom_data != nullptr);
    enable_profile_line();
    // sel is static, and lines may have been disabled since the last visit.
    sel = clamp_selection(sel, opt_entries, count);

    input_source input;
    while (!menu_leave_requested()) {
        menu_opt_draw(sel);
        const u32 keys = input.next(OPTION_KEYS);
        sel = wrap_step(sel, keys, me_count_enabled(opt_entries, count));
        // The selection counts enabled lines, so it says nothing about the place in the table; the
        // id is what the code below relies on.
        const int id = me_index2id(opt_entries, count, sel);

        if (keys & (BTN_LEFT | BTN_RIGHT)) {
            const bool right = keys & BTN_RIGHT;
            // The switch handles the lines for which me_process returns 0.
            if (!me_process(opt_entries, count, id, right)) switch (id) {
            case MID_OPT_RENDERER:
                // Both directions do the same: fast and accurate alternate. The 8bit renderer,
                // with neither bit set, changes to accurate and is not reached again from here.
                if (cfg.kesu_opt & KOPT_FAST_RENDERER) {
                    cfg.kesu_opt &= ~KOPT_FAST_RENDERER;
                    cfg.emu_opt |= EOPT_ACC_RENDER;
                } else if (cfg.emu_opt & EOPT_ACC_RENDER) {
                    cfg.emu_opt &= ~EOPT_ACC_RENDER;
                    cfg.kesu_opt |= KOPT_FAST_RENDERER;
                } else {
                    cfg.emu_opt |= EOPT_ACC_RENDER;
                }
                break;
            case MID_OPT_SOUND_QUALITY: {
                static const int rates[3] = {11025, 22050, 44100};
                int i = 0;
                while (i < 3 && rates[i] != cfg.sound_rate) i++;
                // A rate outside the table goes to 44100 on RIGHT and 22050 on LEFT. Known rates
                // move one place and stop at the ends.
                if (i == 3) cfg.sound_rate = right ? 44100 : 22050;
                else cfg.sound_rate = rates[right ? (i < 2 ? i + 1 : 2) : (i > 0 ? i - 1 : 0)];
                break;
            }
            case MID_OPT_REGION: {
                // The automatic orders and the fixed regions form one row: six orders, then 1, 2,
                // 4, 8. RIGHT on the last order sets region 1, and LEFT on region 1 halves it to
                // 0, which returns to the automatic order still kept in the core.
                const int at = region_order_index(KesuAutoRegionOrder);
                if (cfg.region_override) {
                    if (right) cfg.region_override = cfg.region_override * 2 > 8 ? 8 : cfg.region_override * 2;
                    else cfg.region_override /= 2;
                } else if (right) {
                    if (at < 0 || at == 5) cfg.region_override = 1;
                    else KesuAutoRegionOrder = region_orders[at + 1];
                } else {
                    // At the first order LEFT stays where it is; from an unknown order it goes to
                    // the last of the table.
                    KesuAutoRegionOrder = at < 0 ? region_orders[5] : region_orders[at > 0 ? at - 1 : 0];
                }
                break;
            }
            case MID_OPT_CONFIRM_STATES: {
                int v = ((cfg.emu_opt & EOPT_CONFIRM_SAVE) ? 1 : 0) + ((cfg.emu_opt & EOPT_CONFIRM_LOAD) ? 2 : 0);
                // Steps through OFF, writes, loads, both and stops at either end; the number is
                // then split into its two flags again.
                v = right ? (v < 3 ? v + 1 : 3) : (v > 0 ? v - 1 : 0);
                cfg.emu_opt = (cfg.emu_opt & ~(EOPT_CONFIRM_SAVE | EOPT_CONFIRM_LOAD)) |
                              ((v & 1) ? EOPT_CONFIRM_SAVE : 0) | ((v & 2) ? EOPT_CONFIRM_LOAD : 0);
                break;
            }
            case MID_OPT_CPU_CLOCK: {
                u32 pad;
                // Moves by 1 MHz per redraw while the button is held, between 19 and 333. Like the
                // scales, it passes on the last pad word.
                while ((pad = psp_pad_read(0)) & (BTN_LEFT | BTN_RIGHT)) {
                    cfg.cpu_clock += (pad & BTN_LEFT) ? -1 : 1;
                    cfg.cpu_clock = cfg.cpu_clock < 19 ? 19 : cfg.cpu_clock > 333 ? 333 : cfg.cpu_clock;
                    menu_opt_draw(sel);
                    if (menu_leave_requested()) break;
                }
                input.keep(pad);
                break;
            }
            case MID_OPT_SAVECFG:
            case MID_OPT_SAVECFG_GAME:
            case MID_OPT_LOADCFG:
                // Profiles run from 0 to 9 and wrap. Adding 9 steps back by one without a negative
                // remainder: 0 becomes 9.
                config_profile = right ? (config_profile + 1) % 10 : (config_profile + 9) % 10;
                enable_profile_line();
                // The load line may just have been disabled while it was selected.
                sel = clamp_selection(sel, opt_entries, count);
                break;
            default:
                break;
            }
        }

        if ((keys & BTN_CIRCLE) && !me_process(opt_entries, count, id, 1)) {
            switch (id) {
            case MID_OPT_DISP_OPTIONS:
                display_options();
                break;
            case MID_OPT_CD_OPTIONS:
                // A BIOS test has set engine_state to KGS_ReloadRom, so the menu gives way to it.
                if (cd_options()) return 0;
                break;
            case MID_OPT_ADV_OPTIONS: {
                static int adv_sel;
                simple_options(adv_entries, count_of(adv_entries), adv_sel, false);
                break;
            }
            case MID_OPT_REWIND_OPTIONS: {
                static int rewind_sel;
                simple_options(rewind_entries, count_of(rewind_entries), rewind_sel, true);
                break;
            }
            case MID_OPT_SAVECFG:
            case MID_OPT_SAVECFG_GAME:
                menu_apply_config();
                // The argument is true for the line that saves for the current game alone. The
                // result is 1 in either case; success and failure differ in the message.
                set_error("%s", emu_WriteConfig(id == MID_OPT_SAVECFG_GAME) ? "config saved" : "failed to write config");
                return 1;
            case MID_OPT_LOADCFG: {
                // The second call is made only when the first one fails.
                const int ok = emu_ReadConfig(1, 1) || emu_ReadConfig(0, 1);
                set_error("%s", ok ? "config loaded" : "failed to load config");
                return 1;
            }
            default:
                break;
            }
        }
        if (keys & BTN_CROSS) {
            menu_apply_config();
            return 0;
        }
    }
    // Reached when the program is to quit; the edited settings are then not applied.
    return 0;
}
