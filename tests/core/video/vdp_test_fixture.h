#pragma once
// A VDP on a cleared machine, reached through its ports as the 68000 does.

#include <gtest/gtest.h>

#include <cstring>

#include "core/m68k/m68k.h"
#include "core/video/vdp.h"

class VdpTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&Kesu, 0, sizeof Kesu);
        std::memset(&m68k_main, 0, sizeof m68k_main);
        m68k_current = &m68k_main;
        m68k_flag_i = 0;
        cpu_cycles_done = 0;
        cpu_cycles_aim = 0;
        KesuOptions = 0;
        KesuHwFlags = 0;
        render_status = 0;
        // A running display in the middle of a line of the per-line frame.
        Kesu.video.reg[0] = 0x04;
        Kesu.video.reg[1] = 0x44;
        Kesu.video.reg[12] = 0x81;
        Kesu.video.reg[15] = 2;
        Kesu.video.status = 0x3400;
        Kesu.m.scanline = 10;
        m68k_main.cycles_left = 300;
    }

    static void ctrl(u32 v) { vdp_write(0xc00004, v); }
    static void data(u32 v) { vdp_write(0xc00000, v); }
    static u32 read_data() { return vdp_read(0xc00000); }
    static u32 status() { return vdp_read(0xc00004); }
    static u32 hv() { return vdp_read(0xc00008); }
    static void set_reg(int r, int v) { ctrl(0x8000 | r << 8 | v); }

    // Both words of a command for access type `type` at `addr`.
    static void command(int type, u32 addr, bool dma = false)
    {
        ctrl((type & 3) << 14 | (addr & 0x3fff));
        ctrl((type & 0xc) << 2 | addr >> 14 | (dma ? 0x80 : 0));
    }

    static u8 vram_byte(u32 host_index) { return reinterpret_cast<u8 *>(Kesu.vram)[host_index]; }
};
