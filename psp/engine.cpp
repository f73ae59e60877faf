// The engine-state loop and the frontend's start-up and shutdown.


#include "common/config.h"
#include "common/files.h"
#include "common/loader.h"
#include "common/menu.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/file.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/input.h"
#include "psp/menu.h"
#include "psp/mp3.h"
#include "psp/psp.h"
#include "psp/sound_out.h"

// Dispatches on engine_state, looking at it afresh after each handler returns. Start-up reads the
// configuration, then readies the sound thread and the core, and begins in the menu. Quitting or
// an unknown state leads to shutdown, which attempts the pending saves before the core and the
// sound semaphore go. When a resume is pending, a CD game's files are reopened before emulation
// continues.
[[noreturn]] static void engine_shutdown(void)
{
    mp3_deinit();
    emu_Deinit();
    psp_finish();
}

int engine_main(void)
{
    // psp_init has not set main_thread_id yet, so log_printf queues this line as if from another
    // thread; it is written ahead of the main thread's next line.
    log_printf("\n%s v%s " __DATE__ " " __TIME__ "\n", MORVALUNE_NAME, MORVALUNE_VERSION);
    psp_init();
    emu_ReadConfig(0, 0);
    emu_Init();
    menu_init();

    engine_state = KGS_Menu;
    for (;;) {
        // One copy serves both the range check and the switch, as engine_state can change in
        // between; a value of 9 becomes -1 and ends in default.
        int state = engine_state;
        if (state < 0 || state > 8) state = -1;
        switch (state) {
        case KGS_Menu:
            menu_loop_root();
            break;
        case KGS_ReloadRom:
            if (emu_ReloadRom()) {
                engine_state = mp3_error ? KGS_Menu : KGS_Running;
            } else {
                log_printf("KGS_ReloadRom == 0\n");
                engine_state = KGS_Menu;
            }
            break;
        case KGS_RestartRun:
            // emu_Loop runs frames only while the state is KGS_Running, so it must be stored
            // before falling through.
            engine_state = KGS_Running;
            [[fallthrough]];
        case KGS_Running:
            if (resume_pending) {
                psp_wait_io_resume();
                emu_HandleResume();
            }
            emu_Loop();
            break;
        case KGS_Suspending:
            while (engine_state == KGS_Suspending) psp_wait_vsync();
            break;
        case KGS_Quit:
            engine_shutdown();
        default:
            log_printf("engine got into unknown state (%i), exitting\n", engine_state.load());
            engine_shutdown();
        }
    }
}

void emu_Init(void)
{
    for (const char *dir : {"mds", "srm", "brm", "cfg"}) plat_io_mkdir(dir, 0777);

    sound_sem = plat_sema_create("sndsem", 0, 1);
    if (sound_sem < 0) log_printf("sceKernelCreateSema() failed: %i\n", sound_sem.load());

    // The counters and the exit flag are set before the thread that shares them starts.
    samples_block = 2940;
    samples_made = samples_done = 0;
    sound_thread_exit = 0;

    int thread = plat_thread_create("sndthread", sound_thread, 18, 0x10000);
    if (thread < 0) {
        log_printf("sceKernelCreateThread failed: %i\n", thread);
    } else {
        int ret = plat_thread_start(thread, 0, nullptr);
        if (ret < 0) log_printf("sound_init: sceKernelStartThread returned %08x\n", (u32)ret);
    }

    KesuInit();

    KesuMessage = emu_Message;
    KesuCdTrayOpened = cd_tray_opened;
    KesuCdTrayClose = cd_tray_close;
}

void emu_Deinit(void)
{
    // A battery file that could not be written keeps KesuSram.changed.
    if ((current_config.emu_opt & EOPT_USE_SRAM) && KesuSram.changed) emu_SaveLoad(0, 1);
    if (!(current_config.emu_opt & EOPT_NO_LAST_ROM)) emu_WriteLastRom();

    KesuExit();

    // The flag goes up before the signal, so a thread woken by it already finds the flag set.
    sound_thread_exit = 1;
    plat_sema_signal(sound_sem, 1);
    plat_sema_delete(sound_sem);
    sound_sem = -1;
}

void emu_HandleResume(void)
{
    if (!(KesuHwFlags & KHW_MCD)) return;
    const int reopened = mcd_reopen_data_track(host_path(rom_file_name).c_str());
    if (reopened != 1) {
        log_printf("emu_HandleResume: reopen %s\n", rom_file_name);
        log_printf("reopen %s\n", reopened == 0 ? "ok" : "failed");
    }
    // Runs whatever the data track's result was.
    mp3_reopen_file();
}
