// The debug text: a page of machine state that the frontend's menu shows.

#include <cstdarg>
#include <cstdio>

#include "core/io.h"
#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/z80_glue.h"

namespace {

// Appends to KesuDebugText, never past its end; `length` counts the whole
// text, also the part that did not fit.
__attribute__((format(printf, 2, 3))) void debug_append(size_t &length, const char *fmt, ...)
{
    constexpr size_t size = sizeof KesuDebugText;
    va_list ap;
    va_start(ap, fmt);
    // While there is room, the text is cut to fit and still gets its terminating zero. Once length
    // has reached size, the call only measures, since size - length would wrap to a huge unsigned
    // value.
    const int n = length < size ? std::vsnprintf(KesuDebugText + length, size - length, fmt, ap)
                                : std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    // A negative result is a formatting error and leaves length as it was.
    if (n > 0) length += size_t(n);
}

int bit(u32 value, int n) { return (value >> n) & 1; }

} // namespace

// Rebuilds the page from the start, with one running length passed through all the appends. The
// caller gets the shared buffer itself, so the next call overwrites the text.
char *KesuDebugDump(void)
{
    const u8 *reg = Kesu.video.reg;
    const u8 ctrl = Kesu.m.sram_ctrl;
    size_t length = 0;
    KesuDebugText[0] = 0;

    debug_append(length, "mode set 1: %02x\n", reg[0]);
    debug_append(length, "display_disable: %i, M3: %i, palette: %i, ?, hints: %i\n", bit(reg[0], 0),
                 bit(reg[0], 1), bit(reg[0], 2), bit(reg[0], 4));
    debug_append(length, "mode set 2: %02x\n", reg[1]);
    debug_append(length, "SMS/gen: %i, pal: %i, dma: %i, vints: %i, disp: %i, TMS: %i\n", bit(reg[1], 2),
                 bit(reg[1], 3), bit(reg[1], 4), bit(reg[1], 5), bit(reg[1], 6), bit(reg[1], 7));
    debug_append(length, "mode set 3: %02x\n", reg[11]);
    debug_append(length, "LSCR: %i, HSCR: %i, 2cell vscroll: %i, IE2: %i\n", bit(reg[11], 0), bit(reg[11], 1),
                 bit(reg[11], 2), bit(reg[11], 3));
    debug_append(length, "mode set 4: %02x\n", reg[12]);
    // Bits 2 and 1 print as two adjacent digits: 0x87 gives interlace 11, 40 cells and shadow 0.
    debug_append(length, "interlace: %i%i, cells: %i, shadow: %i\n", bit(reg[12], 2), bit(reg[12], 1),
                 (reg[12] & 0x80) ? 40 : 32, bit(reg[12], 3));
    debug_append(length, "scroll size: w: %i, h: %i  SRAM: %i; eeprom: %i (%i)\n", reg[16] & 3, (reg[16] >> 4) & 3,
                 bit(ctrl, 4), bit(ctrl, 2), KesuSram.eeprom_type);
    debug_append(length, "sram range: %06x-%06x, reg: %02x\n", KesuSram.start, KesuSram.end, ctrl);
    debug_append(length, "pend int: v:%i, h:%i, vdp status: %04x\n", bit(Kesu.video.pending_irqs, 5),
                 bit(Kesu.video.pending_irqs, 4), Kesu.video.status);
    // The position within the frame is added to the running total as unsigned, to match %u.
    debug_append(length, "M68k: PC: %06x, cycles: %u, irql: %i\n", m68k_get_pc(&m68k_main),
                 cpu_cycles_total + u32(cpu_cycles_now()), m68k_main.irq_level);
    debug_append(length, "z80Run: %i, pal: %i, frame#: %i\n", Kesu.m.z80Run, Kesu.m.pal, Kesu.m.frame_counter);
    // z80_debug_text is given no size, so it gets room for a whole page; debug_append then does
    // the cutting.
    char z80_text[sizeof KesuDebugText] = ""; // the Z80 part writes a short fixed-format line
    z80_debug_text(z80_text);
    debug_append(length, "%s", z80_text);

    // Equality already means a loss, as the terminator needs a byte: a 512-byte buffer would hold
    // 511 characters.
    if (length >= sizeof KesuDebugText)
        std::printf("warning: debug buffer overflow (%i/%i)\n", int(length), int(sizeof KesuDebugText));
    return KesuDebugText;
}
