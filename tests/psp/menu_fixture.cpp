/*
 * Plays a user against a menu: drive() runs the menu on the calling thread while a second thread
 * runs the scenario, which presses buttons through a pad script and reads back a copy of the shown
 * picture. The two share a job on drive()'s stack, so drive() waits for the scenario's semaphore
 * before it returns. SetUp() starts the frontend first, then the menu, then the menu session.
 */
#include "tests/psp/menu_fixture.h"

#include <atomic>

#include "common/loader.h"
#include "common/menu.h"
#include "core/kesu.h"
#include "psp/psp.h"

void Menus::SetUp()
{
    start({}, true);
    menu_init();
    engine_state = KGS_Menu;
    menu_session_begin();
}

void Menus::TearDown()
{
    // with_game() lends the fixture's rom, so the pointer is dropped here and not freed.
    rom_data = nullptr;
    rom_size = 0;
    engine_state = KGS_Menu;
    Frontend::TearDown();
}

void Menus::with_game()
{
    rom_data = rom;
    rom_size = Kesu.rom_size;
}

void Menus::drive(const std::function<void()> &menu, const std::function<void()> &scenario)
{
    struct job {
        const std::function<void()> *scenario;
        std::atomic<bool> menu_done{false};
        int done = plat_sema_create("scenario done", 0, 1);
    } j;
    j.scenario = &scenario;
    const int id = plat_thread_create(
        "scenario",
        [](u32, void *argp) {
            job *p = *static_cast<job **>(argp);
            (*p->scenario)();
            // A menu left open after its scenario is made to leave.
            for (int i = 0; i < 200 && !p->menu_done; i++) psp_msleep(100);
            // 200 sleeps of 100 ms make the 20 s; KGS_Quit then makes the menu leave.
            if (!p->menu_done) {
                ADD_FAILURE() << "the menu was still open after its scenario";
                engine_state = KGS_Quit;
            }
            plat_sema_signal(p->done, 1);
            return 0;
        },
        40, 0);
    job *p = &j;
    ASSERT_EQ(plat_thread_start(id, sizeof p, &p), 0);
    menu();
    j.menu_done = true;
    plat_sema_wait(j.done, 1);
    plat_sema_delete(j.done);
}

void hold(u32 buttons, int ms)
{
    const PlatPadStep steps[] = {{0, buttons}, {(u32)ms, 0}};
    plat_headless_pad_script(steps, 2);
    psp_msleep(ms);
}

void press(u32 buttons)
{
    hold(buttons, 100);
    psp_msleep(200);
}

void wait_ms(int ms)
{
    psp_msleep(ms);
}

std::vector<u16> screen(void)
{
    return shown_copy();
}

int selector_line(const std::vector<u16> &fb, int x, int y0, int lines)
{
    for (int i = 0; i < lines; i++)
        if (shows_menu_text(fb.data(), x, y0 + 10 * i, ">")) return i;
    return -1;
}
