#pragma once
// The controller: buttons and the analog nub, sampled once per vertical
// blank. In windowed mode they come from the keyboard and game controllers
// (the mapping is in README.md), in headless mode from the pad script
// (headless.h); a script given in windowed mode adds its buttons.

#include "core/types.h"

// Button bits of PlatPadData::buttons, a set bit is a pressed button.
constexpr u32 PLAT_BTN_SELECT = 0x000001;
constexpr u32 PLAT_BTN_START = 0x000008;
constexpr u32 PLAT_BTN_UP = 0x000010;
constexpr u32 PLAT_BTN_RIGHT = 0x000020;
constexpr u32 PLAT_BTN_DOWN = 0x000040;
constexpr u32 PLAT_BTN_LEFT = 0x000080;
constexpr u32 PLAT_BTN_L = 0x000100;
constexpr u32 PLAT_BTN_R = 0x000200;
constexpr u32 PLAT_BTN_TRIANGLE = 0x001000;
constexpr u32 PLAT_BTN_CIRCLE = 0x002000;
constexpr u32 PLAT_BTN_CROSS = 0x004000;
constexpr u32 PLAT_BTN_SQUARE = 0x008000;
constexpr u32 PLAT_BTN_HOME = 0x010000;
constexpr u32 PLAT_BTN_HOLD = 0x020000;
constexpr u32 PLAT_BTN_NOTE = 0x800000;

// One pad sample. The nub runs 0-255 on each axis, 128 at rest; x grows to
// the right, y downwards.
struct PlatPadData {
    u32 timestamp;  // system time of the sample (kernel.h)
    u32 buttons;
    u8 nub_x, nub_y;
};

constexpr int PLAT_CTRL_MODE_DIGITAL = 0;  // the nub reads 128, 128
constexpr int PLAT_CTRL_MODE_ANALOG = 1;

// Cycle 0 samples at the vertical blank, the only cycle the stand-in has.
int plat_ctrl_set_sampling_cycle(int cycle);
int plat_ctrl_set_sampling_mode(int mode);

// Waits for the next sample (the next vertical blank) and returns it: 1.
int plat_ctrl_read(PlatPadData *data);
// Returns the current state at once: 1.
int plat_ctrl_peek(PlatPadData *data);
