#pragma once
// The menus in-process on the headless stand-in: a menu runs on the main
// thread while a scenario on a thread of the stand-in presses buttons and
// reads the shown framebuffer, on the virtual clock.

#include <functional>
#include <string>
#include <vector>

#include "tests/common/screen_text.h"
#include "tests/psp/fixture.h"

class Menus : public Frontend {
protected:
    void SetUp() override;
    void TearDown() override;
    // The idle cartridge as the loaded game (rom_data).
    void with_game();
    // Runs menu() here while scenario() drives the pad; returns when both
    // have ended. A menu still open 20 s after its scenario ended is made
    // to leave (and the test fails).
    void drive(const std::function<void()> &menu, const std::function<void()> &scenario);
};

// For scenarios: holds the buttons for 100 ms, then waits 200 ms more,
// enough for the menu to take the press and show its next screen.
void press(u32 buttons);
// Holds buttons for ms milliseconds, then releases them.
void hold(u32 buttons, int ms);
void wait_ms(int ms);
// The framebuffer shown now (272 rows of 512).
std::vector<u16> screen(void);
// The line (0 = the first) whose row, y0 + 10 * line, shows the selector
// '>' at x; -1 for none.
int selector_line(const std::vector<u16> &fb, int x, int y0, int lines);
