// The VDP as the CPUs see it: the data, control, status and H/V counter
// ports, the registers, the two-word command latch, the interrupt update
// after a register write, the write FIFO's stall and the three kinds of DMA
// (68000 memory to VRAM, CRAM or VSRAM; VRAM fill; VRAM copy).
//
// VRAM holds 16-bit words in host order: on this little-endian host the
// host byte index of 68000 VRAM address a is a ^ 1.

#include "core/video/vdp.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/cd/mcd.h"
#include "core/cpu_time.h"
#include "core/frame.h"
#include "core/m68k/m68k.h"

static_assert(std::endian::native == std::endian::little,
              "VRAM byte addressing assumes a little-endian host");

static constexpr std::array<u8, 512> hcount_table(int step, int base, int jump)
{
    std::array<u8, 512> table{};
    for (int i = 0; i < 512; i++)
        table[i] = u8((step * i + base) / 488 + (i >= 404 ? jump : 0));
    return table;
}

constexpr std::array<u8, 512> vdp_hcount_h40 = hcount_table(205, 3556, 51);
constexpr std::array<u8, 512> vdp_hcount_h32 = hcount_table(170, 2568, 86);

static_assert(vdp_hcount_h40[0] == 0x07 && vdp_hcount_h40[403] == 0xb0);
static_assert(vdp_hcount_h40[404] == 0xe4 && vdp_hcount_h40[511] == 0x10);
static_assert(vdp_hcount_h32[0] == 0x05 && vdp_hcount_h32[403] == 0x91);
static_assert(vdp_hcount_h32[404] == 0xe8 && vdp_hcount_h32[511] == 0x0d);

namespace {

kesu_video &vdp = Kesu.video;

u8 *vram_bytes() { return reinterpret_cast<u8 *>(Kesu.vram); }

u16 swap_bytes(u16 w) { return u16(w << 8 | w >> 8); }

// Inside a block of the block frame there is no current line.
bool in_block() { return Kesu.m.scanline == -1; }

// Takes cycles from the running 68000.
void charge_68k(int cycles)
{
    if (cpu_interleaved())
        cpu_cycles_done += cycles;
    else
        m68k_main.cycles_left -= cycles;
}

// ---------------------------------------------------------------------------
// Interrupts

// After a write to register 0 or 1: presents the VDP interrupt that is now
// enabled and pending, and cuts the 68000's run so that it takes it soon.
void irq_update()
{
    if (m68k_pending_irq()) return; // the 68000 takes an interrupt anyway
    int level = 0;
    if ((vdp.pending_irqs & VDP_INT_V) && (vdp.reg[1] & 0x20))
        level = 6;
    else if ((vdp.pending_irqs & VDP_INT_H) && (vdp.reg[0] & 0x10))
        level = 4;
    m68k_main.irq_level = u8(level);
    if (!level) return;
    if (cpu_interleaved()) {
        cpu_cycles_done = cpu_cycles_aim - 24;
    } else {
        cpu_cycles_done = std::max(0, cpu_cycles_done - (m68k_main.cycles_left - 24));
        m68k_main.cycles_left = 24;
    }
}

// ---------------------------------------------------------------------------
// DMA

// Host words of a 68000 DMA source, up to the end of its memory region.
struct dma_source {
    const u8 *bytes;
    u32 words;
};

u16 source_word(const dma_source &src, u32 i)
{
    u16 w;
    std::memcpy(&w, src.bytes + 2 * i, 2);
    return w;
}

dma_source region(const u8 *base, u32 offset, u32 end)
{
    return {base + offset, (end - offset) / 2};
}

// The memory behind a 68000 DMA source address; words 0 when it lies in no
// region. A source in the Sega CD's 1M cell image is handed on whole.
dma_source find_source(u32 source, int len)
{
    if ((source & 0xe00000) == 0xe00000) return region(Kesu.ram, source & 0xfffe, 0x10000);
    if (!(KesuHwFlags & KHW_MCD)) {
        if (Kesu.rom && source < Kesu.rom_size) return region(Kesu.rom, source, Kesu.rom_size);
        return {nullptr, 0};
    }
    // Sega CD: the BIOS lies at the start of the record at Kesu.rom.
    if (source <= 0x1ffff) {
        if (Kesu.rom) return region(Kesu.rom, source, 0x20000);
        return {nullptr, 0};
    }
    u8 mode = mcd_memory_mode();
    if ((source & 0xfc0000) == 0x200000) {
        // Word RAM is read one word behind the source address.
        u32 wsrc = source - 2;
        u8 *word_ram = mcd_word_ram();
        if (!(mode & 4)) {
            if (word_ram) return region(word_ram, wsrc & 0x3fffe, 0x40000);
        } else if (wsrc > 0x21ffff) {
            mcd_vdp_dma_cell(wsrc, vdp.addr, u32(len), vdp.reg[15]);
        } else if (word_ram) {
            return region(word_ram + 0x20000 + (mode & 1) * 0x20000, wsrc & 0x1fffe, 0x20000);
        }
        return {nullptr, 0};
    }
    if ((source & 0xfe0000) == 0x020000) {
        u8 *prg_ram = mcd_prg_ram();
        if (prg_ram) return region(prg_ram + (mode >> 6) * 0x20000, source & 0x1fffe, 0x20000);
    }
    return {nullptr, 0};
}

// CRAM and VSRAM take the words at bits 1-6 of the address and stop at the
// end of their 64 entries.
void dma_to_small_ram(u16 *dst, const dma_source &src, u32 count)
{
    u32 t = vdp.addr & 0x7f;
    for (u32 i = 0; i < count && t < 0x80; i++) {
        dst[(t & 0x7e) / 2] = source_word(src, i);
        t += vdp.reg[15];
    }
    vdp.addr = u16(t | (vdp.addr & 0xff00));
}

// Queued DMA and repeated fills (0xffff words each) add up past 16 bits; the
// count stops at its largest value rather than wrap to a small one.
void dma_words_add(int len)
{
    u32 &pending = Kesu.m.dma_words_pending;
    pending = pending > 0xffffffffu - u32(len) ? 0xffffffffu : pending + u32(len);
}

void dma_from_68k(int len)
{
    u32 source = vdp.reg[21] * 2u + vdp.reg[22] * 0x200u + vdp.reg[23] * 0x20000u;

    // The transfer's time is charged first, for its full length.
    if (in_block()) {
        charge_68k((len * 748) >> 8);
    } else {
        dma_words_add(len);
        charge_68k(vdp_dma_cycles());
    }

    dma_source src = find_source(source, len);
    if (!src.bytes) return;
    u32 count = std::min(u32(len), src.words);
    int inc = vdp.reg[15];

    switch (vdp.access_type) {
    case VDP_WRITE_VRAM:
        if (inc == 2 && !(vdp.addr & 1) && vdp.addr + 2 * count <= 0xffff) {
            copy_words(&Kesu.vram[vdp.addr >> 1], reinterpret_cast<const u16 *>(src.bytes),
                       int(count));
            vdp.addr = u16(vdp.addr + 2 * count);
        } else {
            for (u32 i = 0; i < count; i++) {
                u16 w = source_word(src, i);
                Kesu.vram[vdp.addr >> 1] = (vdp.addr & 1) ? swap_bytes(w) : w;
                vdp.addr = u16(vdp.addr + inc);
            }
        }
        render_status |= DRAW_ST_VRAM_DIRTY;
        break;
    case VDP_WRITE_CRAM:
        Kesu.m.palette_dirty = 1;
        dma_to_small_ram(Kesu.cram, src, count);
        break;
    case VDP_WRITE_VSRAM:
        dma_to_small_ram(Kesu.vsram, src, count);
        break;
    default:
        break;
    }
}

// A fill or copy is paid for by the frame scheduler, line by line.
void dma_words_queue(int len)
{
    dma_words_add(len);
    if (!in_block()) vdp.status |= VDP_ST_DMA;
}

void dma_copy(int len)
{
    dma_words_queue(len);
    int s = vdp.reg[22] << 8 | vdp.reg[21];
    if (s + len > 0x10000) len = 0x10000 - s;
    u8 *v8 = vram_bytes();
    u16 d = vdp.addr;
    for (int i = 0; i < len; i++) {
        v8[d] = v8[s + i];
        d = u16(d + vdp.reg[15]);
    }
    vdp.addr = d;
    render_status |= DRAW_ST_VRAM_DIRTY;
}

// A data-port write while a fill is armed: the low byte lands at the access
// address, the high byte at each of the following len steps.
void dma_fill(u16 d)
{
    int len = vdp_dma_length();
    dma_words_queue(len);
    u8 *v8 = vram_bytes();
    int inc = vdp.reg[15];
    v8[vdp.addr] = u8(d);
    u16 a = u16(vdp.addr + inc);
    if (inc == 0) {
        v8[vdp.addr] = u8(d >> 8);
        a = vdp.addr;
    } else {
        for (int i = 0; i < len; i++) {
            v8[a] = u8(d >> 8);
            a = u16(a + inc);
        }
    }
    vdp.addr = a;
    render_status |= DRAW_ST_VRAM_DIRTY;
    vdp.reg[19] = vdp.reg[20] = 0;
}

bool fill_armed()
{
    return (vdp.command & 0x80) && (vdp.reg[1] & 0x10) && (vdp.reg[23] >> 6) == 2;
}

// ---------------------------------------------------------------------------
// Ports

u32 data_read()
{
    u32 value = 0;
    switch (vdp.access_type) {
    case VDP_READ_VRAM: value = Kesu.vram[vdp.addr >> 1]; break;
    case VDP_READ_VSRAM: value = Kesu.vsram[(vdp.addr >> 1) & 0x3f]; break;
    case VDP_READ_CRAM: value = Kesu.cram[(vdp.addr >> 1) & 0x3f]; break;
    default: break;
    }
    vdp.addr = u16(vdp.addr + vdp.reg[15]);
    return value;
}

u32 status_read()
{
    u32 value = vdp.status | u32((vdp.pending_irqs & VDP_INT_V) << 2);
    if (KesuOptions & KOPT_FAST_RENDERER) value |= VDP_ST_COLLISION;
    if (!(vdp.reg[1] & 0x40)) value |= VDP_ST_VBLANK;
    if (cpu_cycles_left() < 88) value |= VDP_ST_HBLANK;
    vdp.status &= ~VDP_ST_FIFO_FULL;
    vdp.command_half = 0;
    return value;
}

u32 hv_counter_read()
{
    int v, h;
    if (in_block()) {
        v = cycles_line(cpu_cycles_now());
        h = Kesu.m.rolling_counter;
    } else {
        v = Kesu.m.scanline;
        int pos = (488 - cpu_cycles_left()) & 0x1ff;
        h = (vdp.reg[12] & 1) ? vdp_hcount_h40[pos] : vdp_hcount_h32[pos];
    }
    // The counter jumps back during the vertical blank.
    if (!Kesu.m.pal) {
        if (v >= 235) v -= 6;
    } else if (v >= 259) {
        v -= 56;
    }
    if ((vdp.reg[12] & 6) == 6) v = (v << 1) | (v >= 128 ? 1 : 0);
    return u32(h | (v & 0xff) << 8);
}

void register_write(u32 d)
{
    int r = (d >> 8) & 0x1f;
    vdp.reg[r] = u8(d);
    switch (r) {
    case 0:
    case 1: irq_update(); break;
    case 5: render_status |= DRAW_ST_SAT_MOVED; break;
    case 12: Kesu.m.palette_dirty = 2; break;
    default: break;
    }
    vdp.access_type = 0;
}

void control_write(u32 d)
{
    if (vdp.command_half) {
        vdp.command = (vdp.command & 0xffff0000) | d;
        vdp.command_half = 0;
        vdp_command_dma();
    } else if ((d & 0xc000) == 0x8000) {
        register_write(d);
    } else {
        vdp.command = d << 16 | (vdp.command & 0xffff);
        vdp.command_half = 1;
    }
}

// Counts a data-port write against the write FIFO; past four writes in a
// line each one stalls the 68000.
void fifo_count()
{
    if ((vdp.status & VDP_ST_VBLANK) || !(vdp.reg[1] & 0x40) || in_block() ||
        (KesuOptions & KOPT_MOVIE))
        return;
    vdp.status &= ~VDP_ST_FIFO_EMPTY;
    vdp.fifo_slots = s8(vdp.fifo_slots + 1);
    if (vdp.fifo_slots >= 4) vdp.status |= VDP_ST_FIFO_FULL;
    if (vdp.fifo_slots < 5) return;
    cpu_cycles_done += 32;
    if (cpu_cycles_done < cpu_cycles_aim) return;
    // The stall used up the line: end the run.
    if (cpu_interleaved()) {
        cpu_cycles_done = cpu_cycles_aim;
    } else {
        cpu_cycles_done = std::max(0, cpu_cycles_done - m68k_main.cycles_left);
        m68k_main.cycles_left = 0;
    }
}

void data_write(u32 d)
{
    if (vdp.command_half) {
        vdp_command_dma();
        vdp.command_half = 0;
    }
    if (fill_armed()) {
        dma_fill(u16(d));
        return;
    }
    fifo_count();
    switch (vdp.access_type) {
    case VDP_WRITE_VRAM:
        Kesu.vram[vdp.addr >> 1] = (vdp.addr & 1) ? swap_bytes(u16(d)) : u16(d);
        render_status |= DRAW_ST_VRAM_DIRTY;
        break;
    case VDP_WRITE_CRAM:
        Kesu.cram[(vdp.addr & 0x7e) / 2] = u16(d);
        Kesu.m.palette_dirty = 1;
        break;
    case VDP_WRITE_VSRAM:
        Kesu.vsram[(vdp.addr & 0x7e) / 2] = u16(d);
        break;
    default:
        break;
    }
    vdp.addr = u16(vdp.addr + vdp.reg[15]);
}

} // namespace

int vdp_dma_length(void)
{
    int len = vdp.reg[20] << 8 | vdp.reg[19];
    return len ? len : 0xffff;
}

void vdp_command_dma(void)
{
    u32 command = vdp.command;
    vdp.access_type = u8(((command >> 2) & 0xc) | (command >> 30));
    vdp.addr = u16(((command >> 16) & 0x3fff) | ((command << 14) & 0xc000));
    if (!(command & 0x80) || !(vdp.reg[1] & 0x10)) return;
    int len = vdp_dma_length();
    switch (vdp.reg[23] >> 6) {
    case 0:
    case 1: dma_from_68k(len); break;
    case 3: dma_copy(len); break;
    default: break; // a fill waits for its data word
    }
}

u32 vdp_read(u32 a)
{
    switch (a & 0x1c) {
    case 0x00: return data_read();
    case 0x04: return status_read();
    case 0x08: return hv_counter_read();
    default: return 0;
    }
}

void vdp_write(u32 a, u32 v)
{
    v &= 0xffff;
    switch (a & 0x1c) {
    case 0x00: data_write(v); break;
    case 0x04: control_write(v); break;
    default: break;
    }
}
