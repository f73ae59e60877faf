// The machine-state transfer: the Mega Drive savestate (a 32-byte header,
// then raw chunks back to back at fixed offsets) and the same chunks without
// the header in one memory block for the rewind ring.
//
// A file is read whole into a block first and checked before anything of
// the machine changes: its header, and a length that ends on a chunk of the
// layout the current options expect. A file saved under fewer sound or Z80
// options ends early on a chunk boundary; the chunks it lacks are left as
// they are (the Z80 is reset).

#include "core/state.h"

#include <cstring>

#include "core/bytes.h"
#include "core/cd/mcd.h"
#include "core/m68k/m68k.h"
#include "core/sound/sound.h"
#include "core/z80_glue.h"

u32 state_version = 0x133;

namespace {

constexpr u32 HEADER_SIZE = 32;
constexpr u8 MAGIC[4] = {'K', 'e', 's', 'u'};

struct state_chunk {
    const char *name;
    u32 offset;   // in the memory form; a file has the header before it
    u32 size;
    u32 options;  // present when KesuOptions has any of these bits; 0: always
    void (*save)(u8 *dst);
    void (*load)(const u8 *src);
};

template <auto Member> void save_raw(u8 *dst) { std::memcpy(dst, &(Kesu.*Member), sizeof(Kesu.*Member)); }
template <auto Member> void load_raw(const u8 *src) { std::memcpy(&(Kesu.*Member), src, sizeof(Kesu.*Member)); }

void save_cpu(u8 *dst)
{
    std::memset(dst, 0, STATE_CPU_RECORD);
    state_cpu_pack(dst, 0);
}
void load_cpu(const u8 *src) { state_cpu_unpack(src, 0); }


void save_z80(u8 *dst)
{
    std::memset(dst, 0, STATE_CPU_RECORD);
    z80_pack(dst);
}
void load_z80(const u8 *src) { z80_unpack(src); }

void save_psg(u8 *dst) { std::memcpy(dst, sn76496_state_block, 0x70); }
void load_psg(const u8 *src) { std::memcpy(sn76496_state_block, src, 0x70); }

void save_fm(u8 *dst) { std::memcpy(dst, ym2612_get_regs(), 0x204); }
void load_fm(const u8 *src)
{
    std::memcpy(ym2612_get_regs(), src, 0x204);
    ym2612_restore_regs();
}

constexpr state_chunk chunks[] = {
    {"ram", 0x0, 0x10000, 0, save_raw<&kesu_machine::ram>, load_raw<&kesu_machine::ram>},
    {"vram", 0x10000, 0x10000, 0, save_raw<&kesu_machine::vram>, load_raw<&kesu_machine::vram>},
    {"zram", 0x20000, 0x2000, 0, save_raw<&kesu_machine::zram>, load_raw<&kesu_machine::zram>},
    {"cram", 0x22000, 0x80, 0, save_raw<&kesu_machine::cram>, load_raw<&kesu_machine::cram>},
    {"vsram", 0x22080, 0x80, 0, save_raw<&kesu_machine::vsram>, load_raw<&kesu_machine::vsram>},
    {"cpu", 0x22100, STATE_CPU_RECORD, 0, save_cpu, load_cpu},
    {"misc", 0x22160, 0x20, 0, save_raw<&kesu_machine::m>, [](const u8 *src) { state_misc_load(src); }},
    {"video", 0x22180, 0x40, 0, save_raw<&kesu_machine::video>, load_raw<&kesu_machine::video>},
    {"cpu_z80", 0x221c0, STATE_CPU_RECORD, KOPT_EMU_FM | KOPT_EMU_PSG | KOPT_EMU_Z80, save_z80, load_z80},
    {"SN76496state", 0x22220, 0x70, KOPT_EMU_FM | KOPT_EMU_PSG, save_psg, load_psg},
    {"YM2612state", 0x22290, 0x204, KOPT_EMU_FM, save_fm, load_fm},
};
constexpr u32 FIXED_END = 0x221c0; // the chunks that are always present
static_assert(chunks[7].offset + chunks[7].size == FIXED_END);
static_assert(chunks[10].offset + chunks[10].size == STATE_BLOCK_MAX);
static_assert(sizeof(kesu_machine::m) == 0x20 && sizeof(kesu_machine::video) == 0x40);
static_assert(sizeof(kesu_machine::cram) == 0x80 && sizeof(kesu_machine::vsram) == 0x80);

bool present(const state_chunk &c)
{
    return c.options == 0 || (KesuOptions & c.options);
}

// The block length of the layout the current options give.
u32 layout_end(void)
{
    u32 end = 0;
    for (const state_chunk &c : chunks)
        if (present(c)) end = c.offset + c.size;
    return end;
}

// A loaded block may end early only where a chunk of the layout ends.
bool whole_chunks(u32 length)
{
    if (length == FIXED_END) return true;
    for (const state_chunk &c : chunks)
        if (present(c) && c.offset >= FIXED_END && c.offset + c.size == length) return true;
    return false;
}

void pack(u8 *block)
{
    Kesu.m.scanline = 0; // a saved state always holds line 0
    for (const state_chunk &c : chunks)
        if (present(c)) c.save(block + c.offset);
}

// Loads the chunks that lie within the first `length` bytes of the block.
void unpack(const u8 *block, u32 length)
{
    for (const state_chunk &c : chunks) {
        if (!present(c)) continue;
        if (c.offset + c.size <= length) c.load(block + c.offset);
        else if (c.load == load_z80) z80_reset(); // no Z80 record: a fresh Z80
    }
}

void make_header(u8 *h)
{
    std::memset(h, 0, HEADER_SIZE);
    std::memcpy(h, MAGIC, 4);
    le_put32(h + 8, state_version);
    le_put32(h + 12, 0x21);
}

bool header_valid(const u8 *h)
{
    return std::memcmp(h, MAGIC, 4) == 0 && le_get32(h + 8) == state_version;
}

u8 state_block[STATE_BLOCK_MAX]; // a file's chunks, staged

int write_bytes(const void *data, u32 length, void *file)
{
    return areaWrite(data, 1, length, file) == length ? 0 : 1;
}

int read_header(void *file)
{
    u8 header[HEADER_SIZE];
    if (areaRead(header, 1, HEADER_SIZE, file) != HEADER_SIZE) return 1;
    return header_valid(header) ? 0 : 1;
}

int state_save(void *file, bool chunks_too)
{
    u8 header[HEADER_SIZE];
    make_header(header);
    int failed = write_bytes(header, HEADER_SIZE, file);
    if (chunks_too && !failed) {
        pack(state_block);
        failed = write_bytes(state_block, layout_end(), file);
    }
    return failed;
}

int state_load(void *file, bool chunks_too)
{
    if (read_header(file)) return 1;
    if (!chunks_too) return 0;
    const u32 wanted = layout_end();
    const size_t got = areaRead(state_block, 1, wanted, file);
    if (got > wanted || (got != wanted && !whole_chunks(u32(got)))) return 1;
    unpack(state_block, u32(got));
    return 0;
}

} // namespace

void state_misc_load(const u8 *src, u32 length)
{
    std::memcpy(&Kesu.m, src, length < sizeof Kesu.m ? length : sizeof Kesu.m);
    // Fields from a file are kept within what the hardware can hold.
    Kesu.m.z80Run &= 3;
    Kesu.m.z80_bank &= 0x1ff;
    Kesu.m.eeprom_address &= 0x1fff;
    Kesu.m.z80_last_addr &= 0x1fff;
}

int state_cpu_pack(u8 *rec, int which)
{
    const m68k_context &cpu = which ? m68k_sub : m68k_main;
    for (int i = 0; i < 8; i++) {
        le_put32(rec + 4 * i, cpu.dreg[i]);
        le_put32(rec + 32 + 4 * i, cpu.areg[i]);
    }
    le_put32(rec + 64, cpu.pc);
    le_put32(rec + 68, cpu.sr);
    le_put32(rec + 72, cpu.other_sp);
    rec[76] = cpu.irq_level;
    rec[77] = (cpu.exec_flags & M68K_FLAG_STOPPED) ? 1 : 0;
    return 0;
}

int state_cpu_unpack(const u8 *rec, int which)
{
    m68k_context &cpu = which ? m68k_sub : m68k_main;
    for (int i = 0; i < 8; i++) {
        cpu.dreg[i] = le_get32(rec + 4 * i);
        cpu.areg[i] = le_get32(rec + 32 + 4 * i);
    }
    // An odd PC is taken as it is: the interpreter raises the address error
    // when the next run starts, and never fetches from it.
    cpu.pc = le_get32(rec + 64);
    cpu.sr = u16(le_get32(rec + 68));
    cpu.other_sp = le_get32(rec + 72);
    cpu.irq_level = rec[76] & 7;
    if (rec[77] & 1) cpu.exec_flags |= M68K_FLAG_STOPPED;
    else cpu.exec_flags &= u16(~M68K_FLAG_STOPPED);
    return 0;
}

int KesuStateSaveLoad(int flags, void *file)
{
    if (KesuHwFlags & KHW_MCD) {
        if (flags & 1) return KesuCdSaveState(file);
        if (flags & 2) return KesuCdLoadState(file);
        return 0;
    }
    const bool chunks_too = flags & 4;
    switch (flags & 3) {
    case 1: return state_save(file, chunks_too);
    case 2: return state_load(file, chunks_too);
    case 3: // the header is written, then read back over; no chunk moves
        return state_save(file, false) | read_header(file);
    default: return 0;
    }
}

int KesuStateMemSaveLoad(int flags, void *block)
{
    // The block holds no Sega CD state, so it cannot stand for the machine.
    if (KesuHwFlags & KHW_MCD) return 1;
    if (!(flags & 4)) return 0;
    u8 *b = static_cast<u8 *>(block);
    switch (flags & 3) {
    case 1: pack(b); break;
    case 2: unpack(b, STATE_BLOCK_MAX); break;
    default: break;
    }
    return 0;
}
