// The Sega CD machine: its record, lifecycle, the frame scheduler that runs
// both 68000s line by line, and the sub CPU's control (reset, interrupt
// controller, the polling detector that stops a spinning sub CPU).

#include "core/cd/mcd.h"

#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "core/frontend.h"
#include "core/io.h"
#include "core/kesu.h"
#include "core/sound/sound.h"
#include "core/sram.h"
#include "core/video/vdp.h"
#include "core/z80_glue.h"

m68k_context m68k_sub;
s32 s68k_cycles_done;
s32 s68k_cycles_aim;
s68k_poll_state s68k_poll;

mcd_state *mcd(void)
{
    return (KesuHwFlags & KHW_MCD) && Kesu.rom ? reinterpret_cast<mcd_state *>(Kesu.rom) : nullptr;
}

namespace {

// The format block of an empty backup RAM, at its last 64 bytes.
constexpr u8 bram_format[64] = {
    '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', 0, 0, 0, 0, 0x40,
    0, 0x7d, 0, 0x7d, 0, 0x7d, 0, 0x7d, 0, 0, 0, 0, 0, 0, 0, 0,
    'S', 'E', 'G', 'A', '_', 'C', 'D', '_', 'R', 'O', 'M', 0, 1, 0, 0, 0,
    'R', 'A', 'M', '_', 'C', 'A', 'R', 'T', 'R', 'I', 'D', 'G', 'E', '_', '_', '_',
};

bool pal(void) { return Kesu.m.pal; }
bool option(u32 bit) { return KesuOptions & bit; }
bool sub_runs(const mcd_state *st) { return (st->m.busreq & 3) == 1; }

// The highest set bit of bits 1-7 of v, or 0.
int highest_level(u32 v)
{
    for (int level = 7; level >= 1; level--)
        if (v & (1u << level)) return level;
    return 0;
}

// A run of the main (or sub) CPU up to its aim advanced by n cycles.
void run_main(s32 n)
{
    cpu_cycles_aim += n;
    const s32 left = cpu_cycles_aim - cpu_cycles_done;
    if (left <= 0) return;
    m68k_current = &m68k_main;
    cpu_cycles_done += m68k_run(left, M68K_RUN_SINGLE);
}

void run_sub(s32 n)
{
    s68k_cycles_aim += n;
    const s32 left = s68k_cycles_aim - s68k_cycles_done;
    if (left <= 0) return;
    m68k_current = &m68k_sub;
    s68k_cycles_done += m68k_run(left, M68K_RUN_SINGLE);
}

// Both CPUs' share of a line: in one interleaved run with KOPT_MCD_SYNC while
// the sub CPU runs, else the main CPU and then (if it runs) the sub CPU.
void run_cpus(mcd_state *st, s32 main_cycles, s32 sub_cycles)
{
    if (option(KOPT_MCD_SYNC) && sub_runs(st)) {
        cpu_cycles_aim += main_cycles;
        s68k_cycles_aim += sub_cycles;
        m68k_run(0, M68K_RUN_INTERLEAVE);
        return;
    }
    run_main(main_cycles);
    if (sub_runs(st)) run_sub(sub_cycles);
}

// The data controller's transfer step of a line.
void cdc_transfer_step(mcd_state *st)
{
    if (!(st->scd.flags & SCD_TRANSFER)) return;
    const int dd = st->s68k_regs[4] & 7;
    if (dd == 2 || dd == 3) st->s68k_regs[4] |= 0x40; // data set ready for host reads
    else if (dd == 4 || dd == 5 || dd == 7) cdc_dma_step(dd);
}

void raise_hint(void)
{
    Kesu.video.pending_irqs |= VDP_INT_H;
    if (Kesu.video.reg[0] & 0x10) m68k_main.irq_level = 4;
}

// What ends every line: the drive tick, the stopwatch and timer, the
// graphics chip and a pending 2M Word RAM hand-over.
void line_tail(mcd_state *st)
{
    mcd_misc &m = st->m;
    const u32 tick_limit = mcd_tick_limit();
    m.tick_acc += 10;
    if (u32(m.tick_acc) >= tick_limit) {
        m.tick_acc -= s32(tick_limit);
        cdd_tick();
    }

    const s32 step = pal() ? 136752 : 135708;
    m.stopwatch += u32(step);
    if (const u32 reload = st->s68k_regs[0x31]) {
        m.timer -= step;
        if (m.timer < 0) {
            if (st->s68k_regs[0x33] & 8) {
                s68k_irq_raise(3);
                m.timer += s32(reload << 16);
            }
            m.timer &= 0xffffff;
        }
    }

    if (st->rot_comp.reg58 & 0x8000) gfx_run();

    if (m.state_flags & MCD_FLAG_SWAP_REQUEST) {
        m.state_flags &= ~MCD_FLAG_SWAP_REQUEST;
        u8 &mode = st->s68k_regs[3];
        if (!(mode & 4)) {
            mode = u8((mode | 2) & ~1u); // Word RAM now belongs to the sub CPU
            if ((s68k_poll.reg_stamp & 0xfe) == 2) {
                s68k_poll.reg_stamp = 0;
                m68k_sub.exec_flags &= u16(~M68K_FLAG_STOPPED);
            }
        }
    }
}

// The CPUs, the Z80 and the line tail of one line.
void line_end(mcd_state *st, s32 main_cycles, s32 sub_cycles, s32 z80_cap)
{
    frame_charge_dma();
    run_cpus(st, main_cycles, sub_cycles);
    frame_z80_line(z80_cap, z80_cap);
    line_tail(st);
}

// The steps every line begins with.
void line_start(mcd_state *st, int line)
{
    Kesu.m.scanline = s16(line);
    frame_pad6_timeouts();
    cdc_transfer_step(st);
}

} // namespace

// ---------------------------------------------------------------------------
// Lifecycle

int KesuInitMCD(void)
{
    s68k_init();
    cdd_init();
    return 0;
}

int KesuExitMCD(void)
{
    cdd_close_image();
    return 0;
}

int KesuResetMCD(int hard)
{
    mcd_state *st = mcd();
    if (!st) return 0;
    if (hard) {
        std::memset(st->prg_ram, 0, sizeof st->prg_ram);
        std::memset(st->word_ram2M, 0, MCD_WORD_RAM_SIZE); // the 1M layout's tail keeps its contents
        std::memset(st->pcm_ram, 0, sizeof st->pcm_ram);
        std::memset(st->bram, 0, sizeof st->bram);
        std::memcpy(st->bram + MCD_BRAM_SIZE - sizeof bram_format, bram_format, sizeof bram_format);
    }
    std::memset(st->s68k_regs, 0, sizeof st->s68k_regs);
    std::memset(&st->pcm, 0, sizeof st->pcm);
    std::memset(&st->m, 0, sizeof st->m);
    std::memset(st->bios + 0x70, 0xff, 4); // the level-4 vector, set by the main CPU's register 6/7
    st->s68k_regs[3] = 1;                  // 2M, Word RAM with the main CPU
    st->m.state_flags |= MCD_FLAG_RESET_PENDING;

    cdd_reset();
    cdc_cdd_reset();
    gfx_reset();
    mcd_wordram_remap(1);

    // The RAM cartridge (KesuSram). A plugged one keeps its data over a soft
    // reset: an empty one would go over the battery file at the next save.
    const bool plugged = KesuSram.data && KesuSram.size == MCD_RAMCART_SIZE;
    if (hard || !plugged || !option(KOPT_MCD_RAMCART)) {
        const u8 changed = KesuSram.changed;
        sram_remove();
        if (option(KOPT_MCD_RAMCART)) {
            KesuSram.data = static_cast<u8 *>(std::calloc(MCD_RAMCART_SIZE, 1));
            if (KesuSram.data) KesuSram.size = MCD_RAMCART_SIZE;
        }
        if (!hard) KesuSram.changed = changed; // the internal backup RAM may still be unsaved
    }
    KesuSram.start = KesuSram.end = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// The frame

int KesuRunFrameMCD(void)
{
    mcd_state *st = mcd();
    if (!st) return 0;
    const u8 *reg = Kesu.video.reg;
    kesu_video &vdp = Kesu.video;
    const int visible = (pal() && (reg[1] & 8)) ? 240 : 224;
    const int lines = pal() ? 312 : 262;

    bool draw = false;
    if (!option(KOPT_FAST_RENDERER)) {
        draw_frame_start();
        draw = !KesuSkipFrame;
    } else if (!KesuSkipFrame) {
        fast_draw_frame();
        emu_Blit();
    }

    cpu_cycles_total += u32(cpu_cycles_aim);
    cpu_cycles_done -= cpu_cycles_aim;
    s68k_cycles_done -= s68k_cycles_aim;
    cpu_cycles_aim = s68k_cycles_aim = 0;
    vdp.status &= ~(VDP_ST_VBLANK | VDP_ST_VINT);
    int hcounter = reg[10];
    frame_z80_target = pal() ? -40 : 7;
    frame_z80_done = 0;

    // The lead-in: the part of the last blank line before line 0.
    run_cpus(st, 148, 241);
    if (option(KOPT_EMU_Z80) && Kesu.m.z80Run) {
        Kesu.m.z80Run |= 2;
        if (frame_z80_target > 0) frame_z80_done = z80cpu_exec(&z80_cpu, frame_z80_target);
    }

    for (int line = 0; line < visible; line++) {
        line_start(st, line);
        frame_fifo_line();
        if (--hcounter < 0) {
            hcounter = reg[10];
            raise_hint();
        }
        if (draw && ((reg[1] & 8) || line < 224)) draw_line(line);
        if (option(KOPT_EMU_FM)) sound_timers_and_dac(line);
        line_end(st, 488, 795, 228);
    }
    if (draw) emu_Blit();

    // The first blank line: the vertical interrupt 68 cycles in, the frame's sound.
    line_start(st, visible);
    vdp.status |= VDP_ST_FIFO_EMPTY;
    vdp.fifo_slots = 0;
    if (hcounter - 1 < 0) raise_hint(); // not reloaded: the counter is done for this frame
    vdp.status |= VDP_ST_VBLANK;
    vdp.pending_irqs |= VDP_INT_V;
    run_main(68);
    frame_vertical_interrupt();
    if (option(KOPT_EMU_FM)) sound_timers_and_dac(visible);
    if (KesuSoundOut) {
        const int samples = sound_render(0, KesuSoundLen);
        if (KesuWriteSound) KesuWriteSound(samples);
        sound_clear_output();
    }
    line_end(st, 272, 554, 159);

    for (int line = visible + 1; line < lines; line++) {
        line_start(st, line);
        if (option(KOPT_EMU_FM)) sound_timers_and_dac(line);
        line_end(st, 488, 795, 228);
    }
    m68k_current = &m68k_main; // between frames the core works on the main CPU
    return 0;
}

// ---------------------------------------------------------------------------
// The sub 68000

int s68k_init(void)
{
    m68k_context *const saved = m68k_current;
    std::memset(&m68k_sub, 0, sizeof m68k_sub);
    m68k_current = &m68k_sub;
    m68k_init();
    m68k_sub.sr = 0x2704;
    m68k_sub.irq_ack_callback = s68k_irq_ack;
    m68k_current = saved;
    return 0;
}

int s68k_reset(void)
{
    if (!Kesu.rom) return 1;
    m68k_context *const saved = m68k_current;
    m68k_current = &m68k_sub;
    m68k_reset();
    m68k_current = saved;
    return 0;
}

int s68k_irq_raise(int level)
{
    mcd_state *st = mcd();
    if (!st) return 0;
    st->m.s68k_pend_ints |= u8(1u << level);
    const int highest = highest_level(st->m.s68k_pend_ints);
    m68k_sub.irq_level = u8(highest ? highest : 1);
    return 0;
}

int s68k_irq_ack(int level)
{
    mcd_state *st = mcd();
    if (!st) {
        m68k_sub.irq_level = 0;
        return 0;
    }
    st->m.s68k_pend_ints &= u8(~(1u << level));
    m68k_sub.irq_level = u8(highest_level(st->m.s68k_pend_ints & st->s68k_regs[0x33]));
    return 0;
}

static u32 s68k_cycles_now(void)
{
    if (option(KOPT_MCD_SYNC)) return u32(s68k_cycles_done);
    return u32(s68k_cycles_aim - m68k_sub.cycles_left);
}

u32 s68k_poll_detect(u32 reg, u32 value)
{
    if (m68k_sub.exec_flags & M68K_FLAG_STOPPED) return value;
    const u32 now = s68k_cycles_now();
    if ((s68k_poll.reg_stamp & 0xff) == reg && now - (s68k_poll.reg_stamp >> 8) < 125) {
        if (++s68k_poll.count >= 17) {
            m68k_sub.exec_flags |= M68K_FLAG_STOPPED;
            m68k_sub.cycles_left = 0;
        }
        s68k_poll.reg_stamp = reg | s68k_cycles_now() << 8;
    } else {
        s68k_poll.count = 0;
        s68k_poll.reg_stamp = reg | now << 8;
    }
    return value;
}

void s68k_poll_wake(u32 reg)
{
    if ((s68k_poll.reg_stamp & 0xfe) != (reg & 0xfe)) return;
    // A sub CPU still counting its reads starts counting afresh: the read
    // that sees the new value is no repeat, and stopping it there would
    // leave it waiting for a write that waits for its answer.
    const bool stopped_polling = s68k_poll.count >= 17;
    s68k_poll.reg_stamp = 0;
    s68k_poll.count = 0;
    if (stopped_polling) m68k_sub.exec_flags &= u16(~M68K_FLAG_STOPPED);
}

// ---------------------------------------------------------------------------
// What the VDP and the frontend read

u8 *mcd_prg_ram(void)
{
    mcd_state *st = mcd();
    return st ? st->prg_ram : nullptr;
}

u8 *mcd_word_ram(void)
{
    mcd_state *st = mcd();
    return st ? st->word_ram2M : nullptr;
}

u8 mcd_memory_mode(void)
{
    mcd_state *st = mcd();
    return st ? st->s68k_regs[3] : 0;
}

u8 *mcd_s68k_regs(void)
{
    mcd_state *st = mcd();
    return st ? st->s68k_regs : nullptr;
}

u8 *mcd_bram(void)
{
    mcd_state *st = mcd();
    return st ? st->bram : nullptr;
}
