// Save memory: SRAM byte and word accesses, the kind settled by the game's
// first accesses, and the serial EEPROM's two-wire state machine with its
// three addressing schemes.

#include "core/sram.h"

#include <algorithm>
#include <cstdlib>

#include "core/io.h"

// Addresses become offsets from the window start, and anything outside the buffer reads as zero or
// is dropped on a write. In EEPROM mode a write only latches the two lines; the state machine is
// fed that latched state by the next write that comes late enough, or by the next read, so it runs
// one step behind. Its counter, address and shift register live in Kesu.m, the buffer and wiring
// in KesuSram. The starting stamp lies 0x10000 cycles before cycle 0, so a write at cycle 0 does
// not count as a quick follow-up.
u32 eeprom_last_cycle = 0xffff0000;

// ---------------------------------------------------------------------------
// The buffer

void sram_remove(void)
{
    std::free(KesuSram.data);
    KesuSram.data = nullptr;
    KesuSram.size = 0;
    KesuSram.start = 0xffffffff; // start above end: no address is in the window
    KesuSram.end = 0;
    KesuSram.changed = 0;
}

int sram_install(u32 start, u32 end, u32 size, u8 ctrl)
{
    sram_remove();
    Kesu.m.sram_ctrl = 0;
    start &= 0xffffff;
    end &= 0xffffff;
    if (end < start) return 1;

    u32 bytes = std::min(size, SRAM_MAX_SIZE);
    const bool eeprom = ctrl & SRAM_EEPROM, settled = ctrl & SRAM_SETTLED;
    if (!eeprom) bytes = std::max(bytes, end - start + 1);
    // The first write can turn an unsettled kind into an EEPROM without reallocating, so the
    // buffer must already cover the 13-bit addresses the state machine forms.
    if (eeprom || !settled) bytes = std::max(bytes, EEPROM_SIZE);
    u8 *data = static_cast<u8 *>(std::calloc(bytes, 1));
    if (!data) return 1;

    KesuSram.data = data;
    KesuSram.size = bytes;
    KesuSram.start = start;
    KesuSram.end = end;
    KesuSram.eeprom_type = 0;
    KesuSram.eeprom_lanes = 3;
    KesuSram.eeprom_bit_scl = 1;
    KesuSram.eeprom_bit_sda_in = 0;
    KesuSram.eeprom_bit_sda_out = 0;
    Kesu.m.sram_ctrl = ctrl & (SRAM_EEPROM | SRAM_SETTLED);
    return 0;
}

// The byte at offset off of the save memory, or null past its end.
static u8 *sram_at(u32 off)
{
    // A 24-bit address below the window start wraps to a huge unsigned offset, above any buffer
    // size, so this one comparison guards both ends.
    return (KesuSram.data && off < KesuSram.size) ? KesuSram.data + off : nullptr;
}

static u32 sram_byte(u32 off)
{
    const u8 *p = sram_at(off);
    return p ? *p : 0;
}

static void sram_store(u32 off, u32 v)
{
    if (u8 *p = sram_at(off)) {
        *p = u8(v);
        KesuSram.changed = 1;
    }
}

// ---------------------------------------------------------------------------
// SRAM accesses

u32 sram_read8(u32 a)
{
    u8 &ctrl = Kesu.m.sram_ctrl;
    // A read beyond 0x200001 while the kind is open rules the EEPROM out, so a later write to
    // 0x200000 goes to SRAM.
    if ((ctrl & (SRAM_MAPPED | SRAM_SETTLED)) == SRAM_MAPPED && a >= 0x200002) ctrl |= SRAM_SETTLED;
    if (ctrl & SRAM_EEPROM) return eeprom_read_bit();
    return sram_byte(a - KesuSram.start);
}

u32 sram_read16(u32 a)
{
    if (Kesu.m.sram_ctrl & SRAM_EEPROM) {
        const u32 b = eeprom_read_bit();
        // The bit is put in both halves of the word, so it is found on either byte lane.
        return b | b << 8;
    }
    const u32 off = a - KesuSram.start;
    return sram_byte(off) << 8 | sram_byte(off + 1);
}

// Packs the latches as SDA in bit 0 and SCL in bit 1, the form eeprom_clock takes and keeps in the
// low bits of sram_ctrl.
static u32 eeprom_latched_lines(void)
{
    const u8 ctrl = Kesu.m.sram_ctrl;
    return ((ctrl >> 6) & 1) | ((ctrl >> 7) & 1) << 1;
}

void sram_write8(u32 a, u32 v)
{
    u8 &ctrl = Kesu.m.sram_ctrl;
    if (!(ctrl & SRAM_SETTLED)) {
        // The game's first write decides: the EEPROM's address, or SRAM.
        if ((a & ~1u) == 0x200000) {
            KesuSram.start = 0x200000;
            KesuSram.end = 0x200001;
            ctrl |= SRAM_EEPROM | SRAM_SETTLED;
        } else {
            ctrl |= SRAM_SETTLED;
        }
    }
    // The kind must be tested before SRAM_PROTECT, because in EEPROM mode that same bit holds the
    // clocked SCL.
    if (!(ctrl & SRAM_EEPROM)) {
        if (ctrl & SRAM_PROTECT) return;
        const u32 off = a - KesuSram.start;
        const u8 *p = sram_at(off);
        // Rewriting the value already stored does not mark the save memory as changed.
        if (p && *p != (v & 0xff)) sram_store(off, v);
        return;
    }
    // Lines changed within 16 cycles of the last change reach the latches
    // only; the state machine then never sees the state they replace.
    const u32 t = cpu_cycles_total + u32(cpu_cycles_now());
    if (t - eeprom_last_cycle < 16) {
        eeprom_decode_lines(a, v);
        return;
    }
    // The previous line state has now lasted long enough to count, so it is clocked before the new
    // write replaces it.
    eeprom_clock(int(eeprom_latched_lines()));
    const u8 before = ctrl & (SRAM_SDA_LATCH | SRAM_SCL_LATCH);
    eeprom_decode_lines(a, v);
    if ((ctrl & (SRAM_SDA_LATCH | SRAM_SCL_LATCH)) != before) eeprom_last_cycle = t;
}

void sram_write16(u32 a, u32 v)
{
    if ((Kesu.m.sram_ctrl & (SRAM_PROTECT | SRAM_EEPROM | SRAM_SETTLED)) != SRAM_SETTLED) {
        sram_write8(a, v);
        return;
    }
    const u32 off = a - KesuSram.start;
    sram_store(off, v >> 8);
    sram_store(off + 1, v);
}

// ---------------------------------------------------------------------------
// Serial EEPROM

void eeprom_decode_lines(u32 a, u32 v)
{
    u8 &ctrl = Kesu.m.sram_ctrl;
    const u32 lanes = KesuSram.eeprom_lanes;
    // Bit 0 of lanes gives the address parity that carries SCL, bit 1 the parity for SDA; with 3,
    // a write to an even address changes neither latch.
    if ((a & 1) == (lanes & 1)) {
        const u32 scl = (v >> (KesuSram.eeprom_bit_scl & 31)) & 1;
        ctrl = u8((ctrl & ~SRAM_SCL_LATCH) | scl << 7);
    }
    if ((a & 1) == ((lanes >> 1) & 1)) {
        const u32 sda = (v >> (KesuSram.eeprom_bit_sda_in & 31)) & 1;
        ctrl = u8((ctrl & ~SRAM_SDA_LATCH) | sda << 6);
    }
}

// Compares the new lines with those of the last call: the bit count b advances on a rising SCL and
// SDA is taken on the falling one. Calling again with the same lines makes no edge and changes
// nothing.
void eeprom_clock(int lines)
{
    u8 &ctrl = Kesu.m.sram_ctrl;
    const u32 old_sda = ctrl & 1, old_scl = (ctrl >> 1) & 1;
    const u32 sda = lines & 1, scl = (lines >> 1) & 1;
    u32 b = Kesu.m.eeprom_bitcycle;
    u32 A = Kesu.m.eeprom_address;
    u32 D = Kesu.m.eeprom_shift;
    const u8 type = KesuSram.eeprom_type;

    if (old_scl && scl) {
        if (old_sda && !sda) {        // start condition
            ctrl |= SRAM_TRANSFER;
            b = 0;
        } else if (!old_sda && sda) { // stop condition
            ctrl &= ~SRAM_TRANSFER;
        }
    } else if ((ctrl & SRAM_TRANSFER) && !old_scl && scl) {
        b++;
        if (type == 0) {
            if (b == 18) {
                // Returning to 9 makes the next rising clock 10, the first bit of another data
                // byte.
                b = 9;
                // Bit 0 of A is the read flag in type 0, so the next byte is 2 further on.
                if (A & 1) A = (A + 2) & 0xff; // reading: next word
            }
        } else if (D & 1) {
            if (b == 18) {
                A = (A + 1) & 0x1fff;
                b = 9;
            }
        } else if (type == 2) {
            if (b == 27) b = 18;
            else if (b == 36) b = 27;
        } else if (type == 3) {
            if (b == 36) b = 27;
        }
    } else if ((ctrl & SRAM_TRANSFER) && old_scl && !scl) {
        if (type == 0) {
            if (b <= 8) {
                // The fall just after a start condition arrives with b at 0 and shifts in one
                // extra bit, which the eight real ones push out.
                A = ((A << 1) | sda) & 0xff;
            } else if (b >= 10 && !(A & 1)) {
                if (u8 *p = sram_at(A >> 1)) {
                    *p = u8(*p << 1 | sda);
                    KesuSram.changed = 1;
                }
                // Bit 0 is the read flag and only bits 1 and 2 count up: A = 0x0e (byte 7) becomes
                // 0x08 (byte 4).
                if (b == 17) A = (A & 0xf9) | ((A + 2) & 6); // within a block of four
            }
        } else if (b == 9 || b == 18 || b == 27) {
            // acknowledge
        } else if (b <= 8) {
            D = ((D << 1) | sda) & 0xff;
        } else if (!(D & 1)) {
            const bool address = type == 2 ? (b >= 10 && b <= 17)
                                           : (type == 3 && ((b >= 10 && b <= 17) || (b >= 19 && b <= 26)));
            const u32 data_first = type == 2 ? 19 : 28, data_last = data_first + 7;
            if (address) {
                if (type == 2) {
                    A = ((A << 1) & 0xff) | sda;
                    // Bits 1 to 3 of the control byte become address bits 8 to 10: D = 0xa6 with
                    // address byte 0x45 gives 0x345.
                    if (b == 17) A = (A & 0xff) | ((D << 7) & 0x700);
                } else {
                    A = ((A << 1) & 0x1fff) | sda;
                }
            } else if ((type == 2 || type == 3) && b >= data_first) {
                if (u8 *p = sram_at(A)) {
                    *p = u8(*p << 1 | sda);
                    KesuSram.changed = 1;
                }
                // Only the low four bits advance, so 0x12f is followed by 0x120.
                if (b == data_last) A = (A & ~0xfu) | ((A + 1) & 0xf); // within a 16-byte page
            }
        }
    }

    Kesu.m.eeprom_bitcycle = u8(b);
    Kesu.m.eeprom_address = u16(A);
    Kesu.m.eeprom_shift = u8(D);
    ctrl = u8((ctrl & ~3) | sda | scl << 1);
}

u32 eeprom_read_bit(void)
{
    // Brings the state machine up to the latest latched lines, since the last write has not been
    // clocked yet.
    eeprom_clock(int(eeprom_latched_lines()));
    const u8 ctrl = Kesu.m.sram_ctrl;
    u32 r = (ctrl >> 6) & 1;
    if (ctrl & SRAM_TRANSFER) {
        u32 k = Kesu.m.eeprom_bitcycle;
        const u32 t = cpu_cycles_total + u32(cpu_cycles_now());
        // With SCL low for a while the game reads the bit of the coming clock.
        if (!(ctrl & SRAM_SCL_LATCH) && t - eeprom_last_cycle >= 24) k++;
        const u32 A = Kesu.m.eeprom_address;
        const bool type0 = KesuSram.eeprom_type == 0;
        const bool reading = type0 ? (A & 1) : (Kesu.m.eeprom_shift & 1);
        if (k == 9 || k == 18 || k == 27) {
            r = 0;
        } else if (k >= 10 && k <= 17 && reading) {
            // The top bit comes first: k = 10 gives bit 7 and k = 17 gives bit 0.
            r = (sram_byte(type0 ? (A & 0x1fff) >> 1 : A & 0x1fff) >> (17 - k)) & 1;
        }
    }
    return r << (KesuSram.eeprom_bit_sda_out & 31);
}
