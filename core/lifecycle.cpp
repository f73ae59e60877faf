// The core's lifecycle: start-up, hard and soft reset with the region
// choice, shutdown, and the main 68000's context set-up.

#include <cstring>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "core/lifecycle.h"
#include "core/log.h"
#include "core/m68k/m68k.h"
#include "core/memory.h"
#include "core/sound/sound.h"
#include "core/sram.h"
#include "core/z80_glue.h"

// Takes the machine from power-up to a running state and back. KesuInit clears the whole machine
// record and sets up both CPUs; KesuReset, which refuses to run without a ROM, then rebuilds the
// run state in a fixed order, with region and SRAM flags written after the block holding them is
// cleared. The acknowledge callback installed here drops the VDP's pending interrupts as the 68000
// accepts them.
int cpu_irq_ack(int level)
{
    if (level == 4) Kesu.video.pending_irqs = 0;
    else if (level == 6) Kesu.video.pending_irqs &= u8(~VDP_INT_V);
    m68k_main.irq_level = 0;
    return 0;
}

int cpu_init_main(void)
{
    m68k_context *const saved = m68k_current;
    m68k_current = &m68k_main;
    // This wipes the callbacks too, so the acknowledge hook is installed afterwards.
    std::memset(&m68k_main, 0, sizeof m68k_main);
    m68k_init();
    m68k_main.sr = 0x2704;
    m68k_current = saved;
    m68k_main.irq_ack_callback = cpu_irq_ack;
    return 0;
}

int cpu_reset_main(void)
{
    if (!Kesu.rom) return 1;
    m68k_current = &m68k_main;
    m68k_reset();
    return 0;
}

int KesuInit(void)
{
    std::memset(&Kesu, 0, sizeof Kesu);
    KesuPads[0] = KesuPads[1] = 0;
    cpu_init_main();
    z80_init();
    KesuInitMCD();
    sram_remove();
    return 0;
}

void KesuExit(void)
{
    if (KesuHwFlags & KHW_MCD) KesuExitMCD();
    z80_exit();
    sram_remove();
}

// Region codes: 1 Japan 60 Hz, 2 Japan 50 Hz, 4 USA, 8 Europe.
static int region_from_header(void)
{
    const u32 text = mem_read32(0x1f0);
    int r = 0;
    for (int i = 0; i < 4; i++) {
        // Letters add region bits and other hex digits are masks: "JUE" gives 1 | 4 | 8 = 13,
        // while '4' alone means USA.
        const int c = (text >> (8 * i)) & 0xff; // the byte at 0x1f3 first
        if (c < 0x21) continue;
        switch (c) {
        case 'J': r |= 1; break;
        case 'U': r |= 4; break;
        case 'E': r |= 8; break;
        // A lower-case letter ends the scan, so bytes before it in the header are not looked at.
        case 'j': return r | 1;
        case 'u': return r | 4;
        case 'e': return r | 8;
        default:
            if (c >= '0' && c <= '9') r |= c - '0';
            else if (c >= 'A' && c <= 'F') r |= c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') r |= c - 'a' + 10;
        }
    }
    return r;
}

static void choose_region(void)
{
    int r = KesuRegionOverride;
    if (r == 0) r = region_from_header();
    // The lowest nibble is tried first and replaces r on a match: with r = 13 and order 0x184, 4 &
    // 13 is non-zero, so USA wins. Without a match r stands, and the tests below favour Europe.
    if (KesuAutoRegionOrder) {
        for (int i = 0; i < 3; i++) {
            const int preferred = (KesuAutoRegionOrder >> (4 * i)) & 15;
            if (preferred & r) {
                r = preferred;
                break;
            }
        }
    }
    auto set = [](u8 version, u8 pal) {
        Kesu.m.hw_version = version;
        Kesu.m.pal = pal;
        Kesu.video.status = pal ? 0x3409 : 0x3408;
    };
    if (r & 8) set(0xe0, 1);      // Europe
    else if (r & 4) set(0xa0, 0); // USA
    else if (r & 2) set(0x60, 1); // Japan, 50 Hz
    else if (r & 1) set(0x20, 0); // Japan, 60 Hz
    else set(0xa0, 0);
}

int KesuReset(int hard)
{
    if (Kesu.rom_size == 0) return 1;
    // Saved because clearing Kesu.m below would lose it.
    const u8 sram_ctrl = Kesu.m.sram_ctrl;

    mem_setup_read_tables();
    cpu_reset_main();
    cpu_cycles_total = 0;
    z80_reset();

    std::memset(Kesu.io_regs, 0, sizeof Kesu.io_regs);
    std::memset(&Kesu.m, 0, sizeof Kesu.m);
    sound_split_flags = 0;
    Kesu.video.pending_irqs = 0;
    // A soft reset keeps the contents of all these memories.
    if (hard) {
        std::memset(Kesu.ram, 0, sizeof Kesu.ram);
        std::memset(Kesu.vram, 0, sizeof Kesu.vram);
        std::memset(Kesu.zram, 0, sizeof Kesu.zram);
        std::memset(Kesu.cram, 0, sizeof Kesu.cram);
        std::memset(Kesu.vsram, 0, sizeof Kesu.vsram);
    }

    Kesu.m.palette_dirty = 1;
    Kesu.video.reg[0] = 4;
    Kesu.video.reg[1] = 4;
    Kesu.video.reg[12] = 0x81;
    Kesu.video.reg[15] = 2;
    choose_region();
    sound_reset();

    // Sega CD mode returns here, skipping the cartridge SRAM set-up.
    if (KesuHwFlags & KHW_MCD) return KesuResetMCD(hard);

    Kesu.m.sram_ctrl = sram_ctrl & (SRAM_EEPROM | SRAM_SETTLED);
    // Save memory is mapped at once only when it lies past the ROM: start 0x200000 qualifies with
    // a 1 MB ROM, not with a 3 MB one.
    if (!(Kesu.m.sram_ctrl & SRAM_EEPROM) && KesuSram.start >= Kesu.rom_size) Kesu.m.sram_ctrl |= SRAM_MAPPED;
    core_log("sram: det: %i; eeprom: %i; start: %06x; end: %06x\n", (Kesu.m.sram_ctrl >> 4) & 1,
             (Kesu.m.sram_ctrl >> 2) & 1, KesuSram.start, KesuSram.end);
    return 0;
}
