// The debug text.

#include "tests/core/machine_fixture.h"

#include <string>

#include "core/m68k/m68k.h"

namespace {

using debug_text = machine_test;

// Sets machine fields by hand and compares the dump with literal text, so a change of wording,
// order or spacing in KesuDebugDump fails here. The register values mix set and clear bits: 0x14
// has bits 2 and 4 set, printed as palette 1 and hints 1.
TEST_F(debug_text, describes_the_machine)
{
    insert(0x80000);
    Kesu.video.reg[0] = 0x14;
    Kesu.video.reg[1] = 0x64;
    Kesu.video.reg[11] = 0x03;
    Kesu.video.reg[12] = 0x81;
    Kesu.video.reg[16] = 0x11;
    Kesu.video.pending_irqs = VDP_INT_V;
    Kesu.video.status = 0x3408;
    ASSERT_EQ(sram_install(0x200000, 0x203fff, 0x4000, SRAM_SETTLED), 0);
    m68k_main.pc = 0x1234;
    m68k_main.irq_level = 6;
    // The dump's cycle figure is the sum of these two: 1000 + 50 gives 1050.
    cpu_cycles_total = 1000;
    cpu_cycles_aim = 50;
    Kesu.m.z80Run = 1;
    Kesu.m.frame_counter = 77;

    const std::string text = KesuDebugDump();
    // The exact comparison stops where the Z80 section begins; of that section only its heading
    // and the closing newline are checked.
    EXPECT_EQ(text.substr(0, text.find("Z80 state")),
              "mode set 1: 14\n"
              "display_disable: 0, M3: 0, palette: 1, ?, hints: 1\n"
              "mode set 2: 64\n"
              "SMS/gen: 1, pal: 0, dma: 0, vints: 1, disp: 1, TMS: 0\n"
              "mode set 3: 03\n"
              "LSCR: 1, HSCR: 1, 2cell vscroll: 0, IE2: 0\n"
              "mode set 4: 81\n"
              "interlace: 00, cells: 40, shadow: 0\n"
              "scroll size: w: 1, h: 1  SRAM: 1; eeprom: 0 (0)\n"
              "sram range: 200000-203fff, reg: 10\n"
              "pend int: v:1, h:0, vdp status: 3408\n"
              "M68k: PC: 001234, cycles: 1050, irql: 6\n"
              "z80Run: 1, pal: 0, frame#: 77\n");
    EXPECT_NE(text.find("Z80 state: PC: "), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
