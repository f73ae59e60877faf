// Input: the pad through the key bindings into the console's pads and the
// emulator's actions (savestates with optional confirmation, slot change,
// renderer switch, volume, back to the menu).

#include "psp/input.h"

#include <cstdio>

#include "common/config.h"
#include "common/movie.h"
#include "common/savestate.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/psp.h"
#include "psp/video.h"

u32 combo_acts;
u32 combo_keys;
u32 prev_acts;

namespace {

// Action bits as they stand after the shift by 16.
constexpr u32 ACT_NEXT_SLOT = KEYACT_NEXT_SLOT >> 16;
constexpr u32 ACT_PREV_SLOT = KEYACT_PREV_SLOT >> 16;
constexpr u32 ACT_SWITCH_RENDERER = KEYACT_SWITCH_RENDERER >> 16;
constexpr u32 ACT_SAVE_STATE = KEYACT_SAVE_STATE >> 16;
constexpr u32 ACT_LOAD_STATE = KEYACT_LOAD_STATE >> 16;
constexpr u32 ACT_VOLUME_UP = KEYACT_REWIND >> 16;
constexpr u32 ACT_VOLUME_DOWN = KEYACT_VOLUME_DOWN >> 16;

// The system's buttons that combinations are made of (the nub's
// pseudo-buttons always apply whole).
constexpr int COMBO_BUTTONS = 28;
constexpr u32 PLAYER_BITS = 0x30000;  // bit 16 player 2, bit 17 unused

bool bit(u32 word, int n) { return (word >> n) & 1; }

// Waits until CROSS or CIRCLE is pressed and then until both are up:
// 1 for CROSS (yes), 0 for CIRCLE (no) or a change of the engine state.
int confirm(const char *question)
{
    plat_gu_sync();
    osd_and_flip("", question, 0);
    u32 keys;
    while (!((keys = psp_pad_read(1)) & (PLAT_BTN_CROSS | PLAT_BTN_CIRCLE))) {
        psp_msleep(50);
        if (engine_state != KGS_Running) return 0;
    }
    while (psp_pad_read(1) & (PLAT_BTN_CROSS | PLAT_BTN_CIRCLE)) {
        psp_msleep(50);
        if (engine_state != KGS_Running) break;
    }
    clear_screens(0);
    return !(keys & PLAT_BTN_CIRCLE) && engine_state == KGS_Running;
}

void save_or_load(int load)
{
    const u32 opt = current_config.emu_opt;
    if (state_slot_used(state_slot) && (opt & (load ? EOPT_CONFIRM_LOAD : EOPT_CONFIRM_SAVE)) &&
        !confirm(load ? "LOAD STATE? (X=yes, O=no)" : "OVERWRITE SAVE? (X=yes, O=no)")) {
        reset_timing = 1;
        return;
    }
    osd_text(4, load ? "LOADING GAME" : "SAVING GAME", 1, 0);
    KesuStateProgress = emu_Message;
    emu_SaveLoad(load, 0);
    KesuStateProgress = nullptr;
    plat_delay_us(0);
    reset_timing = 1;
}

}  // namespace

void setup_combo_keys(void)
{
    const u32 *binds = current_config.key_binds;
    combo_acts = combo_keys = 0;
    for (int b = 0; b < 32; b++) {
        if (b == 16 || b == 17) continue;
        int count = 0;
        for (int i = 0; i < COMBO_BUTTONS; i++)
            if (bit(binds[i], b) && (b >= 18 || !(binds[i] & PLAYER_BITS))) count++;
        if (count < 2) continue;
        combo_acts |= 1u << b;
        for (int j = 0; j < COMBO_BUTTONS; j++)
            if (bit(binds[j], b)) combo_keys |= 1u << j;
    }
}

void keys_binding_pass(u32 buttons, u32 sums[2])
{
    const u32 *binds = current_config.key_binds;
    u32 pressed = buttons & BINDABLE_BUTTONS;
    sums[0] = sums[1] = 0;
    for (int i = 0; i < 32; i++) {
        const u32 k = binds[i];
        if (!bit(pressed, i) || !k) continue;
        const int p = bit(k, 16);
        if (!bit(combo_keys, i)) {
            sums[p] |= k;
            continue;
        }
        // A combination button: its combination bits need a second pressed
        // button sharing one of them; alone it gives its plain bits.
        const u32 c = k & combo_acts;
        int j = i + 1;
        while (j < 32 && !(bit(pressed, j) && (binds[j] & c))) j++;
        if (j < 32) {
            sums[p] |= c;
            pressed &= ~(1u << j);
        } else {
            sums[p] |= k & ~combo_acts;
        }
    }
}

void update_keys(void)
{
    const u32 buttons = psp_pad_read(0);
    if (buttons & PLAT_BTN_HOME) psp_wait_vsync();
    if (buttons & PLAT_BTN_SELECT) engine_state = KGS_Menu;

    u32 sums[2];
    keys_binding_pass(buttons, sums);
    KesuPads[0] = sums[0] & 0xffff;
    KesuPads[1] = sums[1] & 0xffff;
    const u32 acts = (sums[0] | sums[1]) >> 16;

    // The volume is shown and kept, not applied to the sound.
    if (KesuSoundOut && (acts & (ACT_VOLUME_UP | ACT_VOLUME_DOWN))) {
        int &volume = current_config.volume;
        if (acts & ACT_VOLUME_UP) {
            if (volume < 100) volume++;
        } else if (volume > 0) {
            volume--;
        }
        notice("VOL: %02i ", volume);
    }

    const u32 fresh = acts & ~prev_acts;
    if (fresh & (ACT_SAVE_STATE | ACT_LOAD_STATE)) save_or_load((fresh & ACT_LOAD_STATE) ? 1 : 0);
    if (fresh & ACT_SWITCH_RENDERER) {
        if (KesuOptions & KOPT_FAST_RENDERER) {
            KesuOptions &= ~KOPT_FAST_RENDERER;
            current_config.emu_opt |= EOPT_ACC_RENDER;
        } else {
            KesuOptions |= KOPT_FAST_RENDERER;
            current_config.emu_opt &= ~EOPT_ACC_RENDER;
        }
        vid_setup_game();
        notice("%s", (KesuOptions & KOPT_FAST_RENDERER) ? "fast renderer" : "accurate renderer");
    }
    if (fresh & (ACT_PREV_SLOT | ACT_NEXT_SLOT)) {
        if (fresh & ACT_PREV_SLOT) state_slot = state_slot > 0 ? state_slot - 1 : 9;
        else state_slot = state_slot < 9 ? state_slot + 1 : 0;
        notice("SAVE SLOT %i [%s]", state_slot, state_slot_used(state_slot) ? "USED" : "FREE");
    }
    if (movie_data) movie_frame_input();
    prev_acts = acts;
}

int rewind_key_held(void)
{
    u32 sums[2];
    keys_binding_pass(psp_pad_read(0), sums);
    return ((sums[0] | sums[1]) & KEYACT_REWIND) ? 1 : 0;
}

void emu_Message(const char *text)
{
    osd_text(4, text, 1, 1);
    notice_time = plat_time_us() - NOTICE_DURATION_US;
    if (!notice_time) notice_time = 1;
    reset_timing = 1;
}

void cd_tray_opened(void)
{
    notice("%s", "CD tray opened");
}
