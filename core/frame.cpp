// The cartridge-mode frame: the 68000, the Z80, the VDP's interrupts, FIFO
// and DMA time, the sound chips' per-line work and the picture, interleaved
// line by line (the per-line frame) or in blocks of lines with an idle-loop
// test before each block (the block frame).

#include "core/frame.h"

#include <algorithm>
#include <cstring>

#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/io.h"
#include "core/m68k/m68k.h"
#include "core/sound/sound.h"
#include "core/video/vdp.h"
#include "core/z80_glue.h"

constexpr std::array<u16, 596> cycles_line_table = [] {
    std::array<u16, 596> t{};
    for (u32 i = 0; i < t.size(); i++) t[i] = u16(std::min(i * 320 / 609, 311u));
    return t;
}();
static_assert(cycles_line_table[594] == 311);

u16 cycles_line(s32 cycles)
{
    const s32 i = std::clamp(cycles / 256, s32(0), s32(cycles_line_table.size() - 1));
    return cycles_line_table[size_t(i)];
}

s32 frame_z80_target;
s32 frame_z80_done;

namespace {

// 68000 cycles charged per DMA word (x 256) and words moved per line, by
// kind (0 to VRAM, 1 to CRAM or VSRAM, 2 fill, 3 copy) + 4 in H40 + 8 in
// active display.
constexpr s32 dma_cycles_per_word[16] = {1523, 748, 752, 1505, 1224, 609, 612, 1224,
                                         7808, 7808, 8328, 15616, 5205, 6940, 7348, 13880};
constexpr u32 dma_words_per_line[16] = {83, 167, 166, 83, 102, 205, 204, 102, 16, 16, 15, 8, 24, 18, 17, 9};

constexpr int CYCLES_PER_LINE = 488;
constexpr int Z80_CYCLES_PER_LINE = 228;

const u8 *vdp_reg(void) { return Kesu.video.reg; }
bool pal(void) { return Kesu.m.pal; }
bool emulating(u32 option) { return KesuOptions & option; }
bool z80_runs(void) { return emulating(KOPT_EMU_Z80) && Kesu.m.z80Run; }
int split_line(void) { return pal() ? 68 : 93; }

// Runs the main 68000 up to the aim (one cycle past it, as a run ends after
// the instruction that reaches its count).
void run_68k(void)
{
    const s32 n = cpu_cycles_aim - cpu_cycles_done;
    if (n > 0) cpu_cycles_done += m68k_run(n + 1, M68K_RUN_SINGLE);
}

} // namespace

void frame_fifo_line(void)
{
    kesu_video &vdp = Kesu.video;
    const int slots = vdp.fifo_slots - 12;
    if (slots <= 0) {
        vdp.fifo_slots = 0;
        vdp.status |= VDP_ST_FIFO_EMPTY;
    } else {
        vdp.fifo_slots = s8(slots);
    }
}

void frame_charge_dma(void)
{
    if (Kesu.m.dma_words_pending) cpu_cycles_done += vdp_dma_cycles();
}

// 6-button pads fall back to phase 0 on the 27th line without a data-port write.
void frame_pad6_timeouts(void)
{
    if (!emulating(KOPT_6BUTTON)) return;
    for (int p = 0; p < 2; p++)
        if (Kesu.m.pad6_timeout[p]++ >= 26) Kesu.m.pad6_phase[p] = 0;
}

static void end_of_frame_sound(void)
{
    if (sound_split_flags & 2)
        sound_samples_done += sound_render(sound_samples_done, KesuSoundLen - KesuSoundLen / 2);
    else
        sound_samples_done = sound_render(0, KesuSoundLen);
    // The next frame renders in two parts when the FM was written after the split.
    sound_split_flags = (sound_split_flags & ~2u) | (sound_split_flags & 1) << 1;
    if (KesuWriteSound) KesuWriteSound(sound_samples_done);
    sound_clear_output();
}

// The frame's sound steps that fall on line l.
static void sound_line(int l)
{
    if (!KesuSoundOut) return;
    if (l == 32) {
        sound_split_flags &= ~1u;
    } else if (l == 224) {
        end_of_frame_sound();
    } else if (l == split_line() && (sound_split_flags & 3)) {
        sound_split_flags = (sound_split_flags | 2) & ~1u;
        sound_samples_done = sound_render(0, KesuSoundLen / 2);
    }
}

// The Z80's share of one line: a full line, or when it got its bus back
// during the line, the time since then (at most cap).
void frame_z80_line(s32 full, s32 cap)
{
    if (!z80_runs()) return;
    if (Kesu.m.z80Run & 2) {
        frame_z80_target += full;
    } else {
        const u32 since = u32(z80_cycles_for(cpu_cycles_now() - z80_run_start_cycle));
        frame_z80_target += s32(std::min(since, u32(cap))); // a negative time gives the cap too
        Kesu.m.z80Run |= 2;
    }
    if (frame_z80_target > frame_z80_done)
        frame_z80_done += z80cpu_exec(&z80_cpu, frame_z80_target - frame_z80_done);
}

void frame_vertical_interrupt(void)
{
    if (vdp_reg()[1] & 0x20) m68k_main.irq_level = 6;
    if (z80_runs()) z80cpu_set_irq(&z80_cpu, 0, Z80_IRQ_HOLD);
}

namespace {

void frame_per_line(bool draw)
{
    const u8 *reg = vdp_reg();
    const int visible = (pal() && (reg[1] & 8)) ? 240 : 224;
    const int lines = pal() ? 312 : 262;
    kesu_video &vdp = Kesu.video;

    cpu_cycles_total += u32(cpu_cycles_aim);
    cpu_cycles_done -= cpu_cycles_aim;
    vdp.status &= ~(VDP_ST_VBLANK | VDP_ST_VINT);
    frame_z80_target = pal() ? -40 : 7;
    cpu_cycles_aim = 148;
    int hcounter = reg[10];
    run_68k();

    frame_z80_done = 0;
    if (z80_runs()) {
        Kesu.m.z80Run |= 2;
        if (frame_z80_target > 0) frame_z80_done = z80cpu_exec(&z80_cpu, frame_z80_target);
    }

    for (int l = 0; l < visible; l++) {
        Kesu.m.scanline = s16(l);
        frame_fifo_line();
        frame_pad6_timeouts();
        if (--hcounter < 0) {
            vdp.pending_irqs |= VDP_INT_H;
            hcounter = reg[10];
            if (reg[0] & 0x10) m68k_main.irq_level = 4;
        }
        if (draw && ((reg[1] & 8) || l < 224)) draw_line(l);
        if (emulating(KOPT_EMU_FM)) sound_timers_and_dac(l);
        sound_line(l);
        frame_charge_dma();
        cpu_cycles_aim += CYCLES_PER_LINE;
        run_68k();
        frame_z80_line(Z80_CYCLES_PER_LINE, Z80_CYCLES_PER_LINE);
    }
    if (draw) emu_Blit();

    // The first blank line: the vertical interrupt comes 68 cycles in.
    Kesu.m.scanline = s16(visible);
    vdp.status |= VDP_ST_FIFO_EMPTY;
    vdp.fifo_slots = 0;
    frame_pad6_timeouts();
    if (hcounter == 0) { // it would expire on this line; it is not reloaded
        vdp.pending_irqs |= VDP_INT_H;
        if (reg[0] & 0x10) m68k_main.irq_level = 4;
    }
    cpu_cycles_aim += 68;
    vdp.status |= VDP_ST_VBLANK;
    vdp.pending_irqs |= VDP_INT_V;
    run_68k();
    frame_vertical_interrupt();
    if (emulating(KOPT_EMU_FM)) sound_timers_and_dac(visible);
    sound_line(visible); // the end-of-frame sound when the blank starts at 224
    frame_charge_dma();
    cpu_cycles_aim += 272; // the line's rest: with the 148 before line 0, one line
    run_68k();
    frame_z80_line(159, 159);

    for (int l = visible + 1; l < lines; l++) {
        Kesu.m.scanline = s16(l);
        frame_pad6_timeouts();
        if (emulating(KOPT_EMU_FM)) sound_timers_and_dac(l);
        frame_charge_dma();
        cpu_cycles_aim += CYCLES_PER_LINE;
        run_68k();
        frame_z80_line(Z80_CYCLES_PER_LINE, Z80_CYCLES_PER_LINE);
    }
}

void cpu_regs_snapshot(u32 *out)
{
    std::memcpy(out, m68k_main.dreg, sizeof m68k_main.dreg);
    std::memcpy(out + 8, m68k_main.areg, sizeof m68k_main.areg);
    out[16] = m68k_main.pc;
}

void frame_blocks(void)
{
    const u8 *reg = vdp_reg();
    const bool tall = pal() && (reg[1] & 8); // 50 Hz with 240 lines
    const int block_lines = tall ? 15 : 14;
    const s32 active_cycles = tall ? 7329 : 6841;
    // The 50 Hz frame of 224 lines keeps the 60 Hz blank block.
    const s32 blank_cycles = tall ? 11640 : 9164;
    const int blank_first = tall ? 240 : 224;
    const int blank_count = !pal() ? 2 : tall ? 3 : 4;
    const int blank_lines = !pal() ? 19 : tall ? 24 : 22;
    kesu_video &vdp = Kesu.video;

    if (Kesu.m.dma_words_pending) { // dropped, not charged
        Kesu.m.dma_words_pending = 0;
        vdp.status &= ~VDP_ST_DMA;
    }
    cpu_cycles_total += u32(cpu_cycles_aim);
    vdp.status = (vdp.status | VDP_ST_FIFO_EMPTY) & ~(VDP_ST_VBLANK | VDP_ST_VINT);
    cpu_cycles_done -= cpu_cycles_aim;
    z80_run_start_cycle = 0;
    Kesu.m.scanline = -1;
    vdp.fifo_slots = 0;
    cpu_cycles_aim = 0;
    Kesu.m.pad6_phase[0] = Kesu.m.pad6_phase[1] = 0;

    for (int block = 0; block < 16; block++) {
        const int first = block * block_lines;
        if (cpu_idle_check()) { // count the rest of the active area as run
            const int left = 16 - block;
            cpu_cycles_done += active_cycles * left;
            cpu_cycles_aim += active_cycles * left;
            block_lines_sync(first, first + block_lines * left);
            break;
        }
        cpu_cycles_aim += active_cycles;
        run_68k();
        block_lines_sync(first, first + block_lines);
    }

    if (!KesuSkipFrame) {
        if (emulating(KOPT_FAST_RENDERER)) {
            fast_draw_frame();
        } else {
            const int drawn = (reg[1] & 8) ? 240 : 224;
            for (int l = 0; l < drawn; l++) draw_line(l);
        }
        emu_Blit();
    }
    if (!emulating(KOPT_EMU_FM) && KesuSoundOut) {
        const int samples = sound_render(0, KesuSoundLen);
        if (KesuWriteSound) KesuWriteSound(samples);
        sound_clear_output();
    }

    cpu_cycles_aim += 72;
    vdp.pending_irqs |= VDP_INT_V;
    vdp.status |= VDP_ST_VBLANK;
    run_68k();
    frame_vertical_interrupt();

    const int lines = pal() ? 312 : 262;
    for (int b = 0; b < blank_count; b++) {
        const int first = blank_first + b * blank_lines;
        if (b > 0 && cpu_idle_check()) { // the rest of the frame is not run
            block_lines_sync(first, lines);
            break;
        }
        cpu_cycles_aim += blank_cycles;
        run_68k();
        block_lines_sync(first, first + blank_lines);
    }
}

} // namespace

int cpu_idle_check(void)
{
    u32 before[17], after[17];
    cpu_regs_snapshot(before);
    const s32 aim = cpu_cycles_aim;
    for (int i = 0; i < 2; i++) {
        cpu_cycles_aim = cpu_cycles_done + 1;
        cpu_cycles_done += m68k_run(1, M68K_RUN_SINGLE);
    }
    cpu_cycles_aim = aim;
    cpu_regs_snapshot(after);
    return std::memcmp(before, after, sizeof before) == 0;
}

void block_lines_sync(int first, int end)
{
    int z80_from = end; // no Z80 lines
    if (z80_runs()) {
        z80_from = first;
        if (z80_run_start_cycle) z80_from = std::max(first, int(cycles_line(z80_run_start_cycle)));
        z80_run_start_cycle = cpu_cycles_now();
    }
    if (!emulating(KOPT_EMU_FM)) {
        if (end > z80_from) z80cpu_exec(&z80_cpu, (end - z80_from) * Z80_CYCLES_PER_LINE);
        return;
    }
    for (int l = first; l < end; l++) {
        sound_timers_and_dac(l);
        sound_line(l);
        if (l >= z80_from) z80cpu_exec(&z80_cpu, Z80_CYCLES_PER_LINE);
    }
}

int vdp_dma_cycles(void)
{
    const kesu_video &vdp = Kesu.video;
    const u32 n = Kesu.m.dma_words_pending;
    const int kind = (vdp.reg[23] & 0x80) ? (vdp.reg[23] >> 6) & 3 : (vdp.access_type == 1 ? 0 : 1);
    const bool active = !(vdp.status & VDP_ST_VBLANK) && (vdp.reg[1] & 0x40);
    const int k = kind | ((vdp.reg[12] & 1) ? 4 : 0) | (active ? 8 : 0);
    const bool from_68k = kind < 2;
    if (dma_words_per_line[k] < n) {
        Kesu.m.dma_words_pending = u16(n - dma_words_per_line[k]);
        return from_68k ? CYCLES_PER_LINE : 0;
    }
    Kesu.m.dma_words_pending = 0;
    if (from_68k) return s32(n) * dma_cycles_per_word[k] >> 8;
    Kesu.video.status &= ~VDP_ST_DMA;
    return 0;
}

int KesuRunFrame(void)
{
    Kesu.m.frame_counter++;
    if (KesuHwFlags & KHW_MCD) {
        KesuRunFrameMCD();
        return 0;
    }
    const bool fast = emulating(KOPT_FAST_RENDERER);
    if (emulating(KOPT_ACC_TIMING)) {
        if (fast) {
            if (!KesuSkipFrame) {
                fast_draw_frame();
                emu_Blit();
            }
        } else {
            draw_frame_start();
        }
        frame_per_line(!fast && !KesuSkipFrame);
    } else if (fast) {
        frame_blocks();
    } else {
        draw_frame_start();
        if (vdp_reg()[0] & 0x10) frame_per_line(!KesuSkipFrame);
        else frame_blocks();
    }
    return 0;
}

void KesuDrawFrameOnly(void)
{
    draw_frame_start();
    for (int l = 0; l < 224; l++) draw_line(l);
}
