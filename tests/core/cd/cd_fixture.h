#pragma once
// A Sega CD record inserted as the machine's, for tests that drive the
// drive, the data controller and the disc directly through their functions.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "tools/support/core_host.h"

class CdRecord : public ::testing::Test {
protected:
    std::unique_ptr<mcd_state> st = std::make_unique<mcd_state>();
    u8 *regs = st->s68k_regs;

    void SetUp() override
    {
        std::memset(st.get(), 0, sizeof(mcd_state));
        Kesu.rom = reinterpret_cast<u8 *>(st.get());
        KesuHwFlags |= KHW_MCD;
        cdd_disc_present = 0;
        KesuCdBufferSize = 0;
        cdc_cdd_reset();
        cdd_reset();
    }
    void TearDown() override
    {
        KesuCdUnload();
        KesuCdBufferFree();
        KesuCdBufferSize = 0;
        KesuCdTrayClose = nullptr;
        KesuCdTrayOpened = nullptr;
        KesuMessage = nullptr;
        core_host_mp3_bitrate = nullptr;
        core_host_mp3_start = nullptr;
        Kesu.rom = nullptr;
        KesuHwFlags &= ~KHW_MCD;
    }

    // Sends drive command `code` with the disc time m:s:f (BCD digit pairs).
    void command(u8 code, int m = 0, int s = 0, int f = 0)
    {
        std::memset(regs + 0x42, 0, 10);
        regs[0x42] = code;
        const int t[3] = {m, s, f};
        for (int i = 0; i < 3; i++) {
            regs[0x44 + 2 * i] = u8(t[i] / 10);
            regs[0x45 + 2 * i] = u8(t[i] % 10);
        }
        cdd_command();
    }
    // Query `q` (for q 5 the track number n).
    void query(u8 q, int n = 0)
    {
        std::memset(regs + 0x42, 0, 10);
        regs[0x42] = 2;
        regs[0x45] = q;
        regs[0x46] = u8(n / 10);
        regs[0x47] = u8(n % 10);
        cdd_command();
    }
    std::array<u16, 4> report() const { return {st->cdd.status[0], st->cdd.status[1], st->cdd.status[2], st->cdd.status[3]}; }

    // A table of `n` tracks starting at the given block addresses, the
    // last value the lead-out.
    void set_toc(std::initializer_list<int> starts)
    {
        int i = 0;
        for (int lba : starts) {
            u8 msf[3];
            cdd_lba_to_msf(lba, msf);
            st->toc[i].m = msf[0];
            st->toc[i].s = msf[1];
            st->toc[i].f = msf[2];
            i++;
        }
        st->track_count = i - 1;
    }

    // CDC internal register access through the index and data ports.
    void cdc_write(int index, u32 d)
    {
        regs[5] = u8(index);
        cdc_reg_write(d);
    }
    u32 cdc_read(int index)
    {
        regs[5] = u8(index);
        return cdc_reg_read();
    }
    bool irq_pending(int level) const { return st->m.s68k_pend_ints & (1 << level); }
};
