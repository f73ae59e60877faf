#pragma once
// The pad through the key bindings into the console's pads (KesuPads) and
// the emulator's actions, once per emulated frame.

#include "core/types.h"

// Binding bits that two pressed buttons must give together (combinations),
// and the buttons taking part in them; set up by setup_combo_keys.
extern u32 combo_acts;
extern u32 combo_keys;
// The action bits (binding bits 16-31 shifted down) of the previous frame.
extern u32 prev_acts;

// Bindable buttons: START, the d-pad, L, R, the four face buttons, NOTE and
// the nub.
constexpr u32 BINDABLE_BUTTONS = 0xf080f3f8;

// Finds the combinations in current_config.key_binds; run at the start of
// each emulation run.
void setup_combo_keys(void);
// The button word through the bindings: sums[0] and sums[1] are the
// binding bits of players 1 and 2.
void keys_binding_pass(u32 buttons, u32 sums[2]);
// Reads the pad and turns it into KesuPads and the emulator's actions.
void update_keys(void);
// 1 while the bindings give the rewind action.
int rewind_key_held(void);

// The core's KesuMessage hook: text at once on the shown status row.
void emu_Message(const char *text);
// The core's KesuCdTrayOpened hook.
void cd_tray_opened(void);
