#pragma once
// The cartridge-mode frame scheduler: the per-line frame and the block frame.

#include <array>

#include "core/kesu.h"

// The scanline in which 68000 cycle i * 256 of a frame falls (i = 0-595);
// also what the VDP's V counter reads inside a block of the block frame.
extern const std::array<u16, 596> cycles_line_table;
// The table looked up for a frame cycle count, clamped to its range (the
// count may be negative, or past the frame's end).
u16 cycles_line(s32 cycles);

// 1 when the main 68000 sits in an idle loop: two single instructions left
// D0-D7, A0-A7 and the PC unchanged. Their cycles count in the frame.
int cpu_idle_check(void);
// The per-line sound work and the Z80's time for lines first to end - 1 of
// the block frame.
void block_lines_sync(int first, int end);

// The Z80's time within the current per-line frame, in Z80 cycles from the
// frame's start: the count it is to reach, and the count it has run.
extern s32 frame_z80_target;
extern s32 frame_z80_done;

// Per-line steps that the cartridge and the Sega CD frames share.
// The VDP's FIFO drains 12 slots a line; empty at 0 or below.
void frame_fifo_line(void);
// Charges this line's pending DMA words to the main 68000.
void frame_charge_dma(void);
// 6-button pads fall back to phase 0 on the 27th line without a data-port write.
void frame_pad6_timeouts(void);
// The Z80's share of one line: `full` cycles, or when it got its bus back
// during the line, the time since then (at most cap).
void frame_z80_line(s32 full, s32 cap);
// The vertical interrupt for the 68000 (when enabled) and the Z80.
void frame_vertical_interrupt(void);
