// The emulation loop: frame timing, fixed and automatic frameskip, the
// limiter, the notice and frame-rate text on the status row, and the flip.
//
// Frames are timed in 1/256 microsecond (a 60 Hz frame is 4266667 units)
// from the start of a one-second window; products of microseconds and 256
// are 64-bit, and system times (32-bit microseconds that wrap) are only
// ever compared through their difference.

#include "psp/emu.h"

#include <cstdio>
#include <cstring>

#include "common/config.h"
#include "common/menu.h"
#include "common/savestate.h"
#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "platform/platform.h"
#include "psp/input.h"
#include "psp/mp3.h"
#include "psp/psp.h"
#include "psp/rewind.h"
#include "psp/sound_out.h"
#include "psp/video.h"

int reset_timing;
char notice_msg[64];
u32 notice_time;
int notice_sum;
int mp3_started;

namespace {

// What the sound chips were last set up for.
int last_sound_rate = -1;
u32 last_sound_opts;
int last_sound_pal = -1;

constexpr u32 SOUND_SETUP_OPTS = KOPT_EMU_FM | KOPT_EMU_PSG | KOPT_STEREO;
constexpr s64 TOO_LATE = 76800000;  // 300 ms in 1/256 us

// Elapsed 1/256 us from base to now.
s64 elapsed256(u32 now, u32 base) { return s64(u32(now - base)) * 256; }

// Sleeps until `target` (1/256 us from base) when time t, elapsed el, is
// before it.
void wait_for_target(u32 t, s64 el, s64 target)
{
    if (el < target) wait_until(t + u32((target - el) / 256));
}

// The sum of the first three characters of a notice, to see it change.
int notice_key(const char *text)
{
    int sum = 0;
    for (int i = 0; i < 3 && text[i]; i++) sum += (s8)text[i];
    return sum;
}

void start_sound(void)
{
    KesuSoundOut = nullptr;
    if (!(current_config.emu_opt & EOPT_EN_SOUND)) return;
    samples_done = samples_made = 0;
    const u32 opts = KesuOptions & SOUND_SETUP_OPTS;
    if (KesuSoundRate != last_sound_rate || opts != last_sound_opts || Kesu.m.pal != last_sound_pal) {
        KesuSoundRerate(Kesu.m.frame_counter != 0);
        last_sound_rate = KesuSoundRate;
        last_sound_opts = opts;
        last_sound_pal = Kesu.m.pal;
    }
    int ret = sound_start();
    if (ret < 0) {
        log_printf("sceAudio_38553111() failed: %i\n", ret);
        notice("sound init failed (%i), snd disabled", ret);
        current_config.emu_opt &= ~EOPT_EN_SOUND;
    }
}

void set_cpu_clock(void)
{
    if (current_config.cpu_clock == psp_get_cpu_clock()) return;
    log_printf("setting cpu clock to %iMHz... ", current_config.cpu_clock);
    int ret = psp_set_cpu_clock(current_config.cpu_clock);
    log_printf(ret ? "failed\n" : "done\n");
    current_config.cpu_clock = psp_get_cpu_clock();
}

// Rewind: while the key is held, step back one snapshot at a time and show
// it.
void rewind_while_held(void)
{
    while (rewind_key_held()) {
        if (rewind_step_back() == 1) {
            reset_timing = 1;
            if (!(KesuOptions & KOPT_FAST_RENDERER)) emu_FrameStart();
            KesuRunFrame();
            plat_gu_sync();
            psp_video_flip(0);
        }
        psp_msleep(rewind_replay_delay);
        if (engine_state != KGS_Running) return;
    }
}

void leave_loop(void)
{
    rewind_free();
    if (KesuHwFlags & KHW_MCD) KesuCdBufferFree();
    if (KesuSoundOut) sound_stop();
    if ((current_config.emu_opt & EOPT_USE_SRAM) && KesuSram.changed) {
        emu_Message("Writing SRAM/BRAM..");
        emu_SaveLoad(0, 1);  // keeps KesuSram.changed when the write failed
    }
    std::memset(reinterpret_cast<u8 *>(psp_active_fb()) + STATUS_ROW_OFFSET, 0, STATUS_ROW_BYTES);
}

}  // namespace

void emu_SkipFrame(void)
{
    KesuSkipFrame = 1;
    KesuRunFrame();
    KesuSkipFrame = 0;
}

void emu_ResetGame(void)
{
    KesuReset(0);
    reset_timing = 1;
}

void wait_until(u32 t)
{
    const s32 d = plat_time_diff(t, plat_time_us());
    if (d >= 512 && d < 102912) plat_delay_us((u32)d);
}

void notice_timestamp(void)
{
    // 0 means no notice; a time stamp that lands on 0 when the clock wraps
    // is taken one microsecond later.
    const u32 now = plat_time_us();
    notice_time = now ? now : 1;
}

void osd_text(int x, const char *text, int on_shown, int full_width)
{
    u16 *fb = on_shown ? psp_active_fb() : back_fb;
    int width = full_width ? PLAT_SCREEN_WIDTH : 8 * (int)std::strlen(text);
    if (x + width > FB_PITCH) width = FB_PITCH - x;
    for (int y = STATUS_ROW; y < STATUS_ROW + 8; y++) std::memset(fb + y * FB_PITCH + x, 0, (size_t)width * 2);
    u16 *saved = back_fb;
    back_fb = fb;
    text_out16(x, STATUS_ROW, text);
    back_fb = saved;
}

void osd_and_flip(const char *fps_text, const char *notice, int late)
{
    const u32 opt = current_config.emu_opt;
    if (notice) osd_text(4, notice, 0, 0);
    if (opt & EOPT_SHOW_FPS) osd_text(432, fps_text, 0, 0);
    if ((opt & EOPT_CD_LEDS) && (KesuHwFlags & KHW_MCD)) {
        if (const u8 *regs = mcd_s68k_regs()) {
            const u16 green = (regs[0] & 2) ? 0x0600 : 0, red = (regs[0] & 1) ? 0x0018 : 0;
            for (int y = 2; y <= 4; y++)
                for (int i = 0; i < 4; i++) {
                    back_fb[y * FB_PITCH + 6 + i] = green;
                    back_fb[y * FB_PITCH + 14 + i] = red;
                }
        }
    }
    if (!(opt & EOPT_VSYNC)) psp_video_flip(0);
    else if (opt & EOPT_VSYNC_ADAPT) psp_video_flip(!late);
    else psp_video_flip(1);
}

void emu_Loop(void)
{
    rewind_init();
    log_printf("entered emu_Loop()\n");
    set_cpu_clock();
    vid_setup_game();
    clear_screens(1);
    Kesu.m.palette_dirty = 1;
    setup_combo_keys();

    const s64 frame_time = Kesu.m.pal ? FRAME_TIME_50HZ : FRAME_TIME_60HZ;
    const int rate = Kesu.m.pal ? 50 : 60;
    reset_timing = 1;

    if (KesuHwFlags & KHW_MCD) {
        KesuCdBufferInit();
        if (!mp3_started) {
            mp3_started = 1;
            if (mp3_init() != 0) {
                rewind_free();
                KesuCdBufferFree();
                engine_state = KGS_Menu;
                return;
            }
        }
    }
    start_sound();

    int mode_key = -1;  // no picture mode has this key: the first frame sets the geometry
    psp_wait_vsync();
    u32 base = 0, last_now = plat_time_us();
    int frames = 0, shown = 0, rewind_frames = 0;
    char fps_text[24] = "";

    while (engine_state == KGS_Running) {
        if (rewind_frames >= rewind_save_rate) {
            rewind_save();
            rewind_frames = 0;
        }
        rewind_while_held();

        const u32 now = plat_time_us();
        u32 elapsed;
        if (reset_timing || plat_time_diff(now, last_now) < 0) {
            base = now;
            frames = shown = 0;
            elapsed = 0;
            reset_timing = 0;
        } else {
            elapsed = now - base;
        }

        const char *notice = nullptr;
        if (notice_time) {
            if (plat_time_diff(now, notice_time) > (s32)NOTICE_DURATION_US) {
                notice_time = 0;
                clear_screens(0);
            } else {
                notice = notice_msg;
                const int key = notice_key(notice_msg);
                if (key != notice_sum) {
                    clear_screens(0);
                    notice_sum = key;
                }
            }
        }

        const int key = (Kesu.video.reg[12] & 1) * 4 + (Kesu.video.reg[1] & 8);
        if (key != mode_key) {
            clear_screens(1);
            vid_reset_mode();
        }

        const int frameskip = current_config.frameskip;
        if (elapsed >= 1000000) {
            if (frameskip < 0 && frames < rate) {
                emu_SkipFrame();
                frames++;
            }
            if (current_config.emu_opt & EOPT_SHOW_FPS)
                std::snprintf(fps_text, sizeof fps_text, "%02i/%02i  ", shown, frames);
            base += 1000000;
            if (frameskip < 0) {
                frames = frames > rate ? frames - rate : 0;
                shown = shown > rate ? shown - rate : 0;
                if (shown > frames) shown = frames;
            } else {
                frames = shown = 0;
            }
        }

        s64 target = frame_time * (frames + 1);
        bool draw = true;
        if (frameskip >= 0) {
            for (int i = 0; i < frameskip; i++) {
                update_keys();
                frames++;
                emu_SkipFrame();
                if (!(current_config.emu_opt & EOPT_NO_FRMLIMIT)) {
                    const u32 t = plat_time_us();
                    wait_for_target(t, elapsed256(t, base), target);
                }
                target += frame_time;
            }
            target = frame_time * (frames + 1);
        } else {
            const s64 el = elapsed256(plat_time_us(), base);
            // However late the loop runs, one frame in sixteen is drawn.
            if (el > target && shown > frames / 16) {
                if (el - target < TOO_LATE) {
                    update_keys();
                    emu_SkipFrame();
                    frames++;
                } else {
                    reset_timing = 1;
                }
                draw = false;
            }
        }

        if (draw) {
            frames++;
            update_keys();
            if (!(KesuOptions & KOPT_FAST_RENDERER)) emu_FrameStart();
            KesuRunFrame();
            plat_gu_sync();
            const u32 t = plat_time_us();
            const s64 el = elapsed256(t, base);
            osd_and_flip(fps_text, notice, target < el);

            if (frameskip < 0) {
                // The limiter is always on with automatic frameskip.
                if (el - target >= TOO_LATE) reset_timing = 1;
                else wait_for_target(t, el, target);
            } else if (!(current_config.emu_opt & EOPT_NO_FRMLIMIT)) {
                wait_for_target(t, el, target);
            }
            shown++;
            rewind_frames++;
        }

        mode_key = key;
        last_now = now;
    }

    leave_loop();
}
