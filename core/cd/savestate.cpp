// Sega CD savestates ("KesuSMCD"): a magic, a version, then chunks of an id
// byte, a 32-bit length and the data: the Mega Drive side (memories, video,
// sound chips, the main 68000 and the Z80), then every part of the Sega CD.
//
// A file is read and checked whole before anything of the machine changes:
// every chunk is staged, and only a file read to its end without a fault is
// applied. Fields of the restored records that index tables or buffers are
// then held within the ranges the hardware itself keeps them in.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/memory.h"
#include "core/sound/sound.h"
#include "core/state.h"
#include "core/z80_glue.h"

int state_write_chunk(int id, int length, const void *data, void *file);

namespace {

constexpr char MAGIC[8] = {'K', 'e', 's', 'u', 'S', 'M', 'C', 'D'};
constexpr u32 LENGTH_MAX = 0x80000;
constexpr int CHUNK_IDS = 24;
constexpr u32 SOUND_OPTIONS = KOPT_EMU_FM | KOPT_EMU_PSG | KOPT_EMU_Z80;

enum chunk_kind : u8 { RAW, CPU_MAIN, CPU_SUB, Z80, FM };

struct cd_chunk {
    u8 id;
    u8 kind;
    u32 length;
    const char *text;       // progress while saving
    u32 text_options;       // the text only with one of these options (0: always)
    const char *size_text;  // for the "unexpected len" line
    u8 *(*target)(mcd_state *st); // RAW: where the data lies in the machine
};

template <typename T> u8 *bytes(T &v) { return reinterpret_cast<u8 *>(&v); }

// In the order written (20 before 19); readers take them in any order.
const cd_chunk chunks[] = {
    {1, CPU_MAIN, STATE_CPU_RECORD, "Saving.. M68K state", 0, "sizeof(buff)", nullptr},
    {2, RAW, 0x10000, "Saving.. RAM", 0, "sizeof(Kesu.ram)", [](mcd_state *) { return bytes(Kesu.ram); }},
    {3, RAW, 0x10000, "Saving.. VRAM", 0, "sizeof(Kesu.vram)", [](mcd_state *) { return bytes(Kesu.vram); }},
    {4, RAW, 0x2000, "Saving.. ZRAM", 0, "sizeof(Kesu.zram)", [](mcd_state *) { return bytes(Kesu.zram); }},
    {5, RAW, 0x80, "Saving.. CRAM", 0, "sizeof(Kesu.cram)", [](mcd_state *) { return bytes(Kesu.cram); }},
    {6, RAW, 0x80, "Saving.. VSRAM", 0, "sizeof(Kesu.vsram)", [](mcd_state *) { return bytes(Kesu.vsram); }},
    {7, RAW, 0x20, "Saving.. emu state", 0, "sizeof(Kesu.m)", [](mcd_state *) { return bytes(Kesu.m); }},
    {8, RAW, 0x40, "Saving.. VIDEO", 0, "sizeof(Kesu.video)", [](mcd_state *) { return bytes(Kesu.video); }},
    {9, Z80, STATE_CPU_RECORD, "Saving.. Z80 state", 0, "sizeof(buff)", nullptr},
    {10, RAW, 112, "Saving.. PSG", KOPT_EMU_FM | KOPT_EMU_PSG, "28*4",
     [](mcd_state *) { return static_cast<u8 *>(sn76496_state_block); }},
    {11, FM, 0x204, "Saving.. FM", KOPT_EMU_FM, "0x200+4", nullptr},
    {12, CPU_SUB, STATE_CPU_RECORD, "Saving.. S68K state", 0, "sizeof(buff)", nullptr},
    {13, RAW, MCD_PRG_RAM_SIZE, "Saving.. PRG_RAM", 0, "sizeof(((mcd_state *)Kesu.rom)->prg_ram)",
     [](mcd_state *st) { return st->prg_ram; }},
    {14, RAW, MCD_WORD_RAM_SIZE, "Saving.. WORD_RAM", 0, "sizeof(((mcd_state *)Kesu.rom)->word_ram2M)",
     [](mcd_state *st) { return st->word_ram2M; }},
    {15, RAW, MCD_PCM_RAM_SIZE, "Saving.. PCM_RAM", 0, "sizeof(((mcd_state *)Kesu.rom)->pcm_ram)",
     [](mcd_state *st) { return st->pcm_ram; }},
    {16, RAW, MCD_BRAM_SIZE, "Saving.. BRAM", 0, "sizeof(((mcd_state *)Kesu.rom)->bram)",
     [](mcd_state *st) { return st->bram; }},
    {17, RAW, 0x200, "Saving.. GATE ARRAY regs", 0, "sizeof(((mcd_state *)Kesu.rom)->s68k_regs)",
     [](mcd_state *st) { return st->s68k_regs; }},
    {18, RAW, sizeof(mcd_pcm), "Saving.. PCM state", 0, "sizeof(((mcd_state *)Kesu.rom)->pcm)",
     [](mcd_state *st) { return bytes(st->pcm); }},
    {20, RAW, sizeof(mcd_cdd), "Saving.. CDD", 0, "sizeof(((mcd_state *)Kesu.rom)->cdd)",
     [](mcd_state *st) { return bytes(st->cdd); }},
    {19, RAW, sizeof(mcd_cdc), "Saving.. CDC", 0, "sizeof(((mcd_state *)Kesu.rom)->cdc)",
     [](mcd_state *st) { return bytes(st->cdc); }},
    {21, RAW, sizeof(mcd_scd), "Saving.. SCD", 0, "sizeof(((mcd_state *)Kesu.rom)->scd)",
     [](mcd_state *st) { return bytes(st->scd); }},
    {22, RAW, sizeof(mcd_rot_comp), "Saving.. GFX chip", 0, "sizeof(((mcd_state *)Kesu.rom)->rot_comp)",
     [](mcd_state *st) { return bytes(st->rot_comp); }},
    {23, RAW, sizeof(mcd_misc), "Saving.. MCD state", 0, "sizeof(((mcd_state *)Kesu.rom)->m)",
     [](mcd_state *st) { return bytes(st->m); }},
};
static_assert(sizeof(mcd_cdc) == 67936 && sizeof(mcd_pcm) == 136 && sizeof(mcd_cdd) == 12);
static_assert(sizeof(mcd_scd) == 48 && sizeof(mcd_rot_comp) == 96 && sizeof(mcd_misc) == 64);

const cd_chunk *chunk_by_id(u32 id)
{
    for (const cd_chunk &c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

#define cd_log(fmt, ...) \
    log_printf("%05i:%03i: " fmt, int(Kesu.m.frame_counter), int(Kesu.m.scanline) __VA_OPT__(, ) __VA_ARGS__)

int read_pos; // bytes consumed so far, for the log lines

// The data a chunk writes: its place in the machine, or its record packed
// into buf.
const u8 *chunk_data(const cd_chunk &c, mcd_state *st, u8 *buf)
{
    switch (c.kind) {
    case CPU_MAIN:
    case CPU_SUB:
        std::memset(buf, 0, STATE_CPU_RECORD);
        state_cpu_pack(buf, c.kind == CPU_SUB);
        return buf;
    case Z80:
        std::memset(buf, 0, STATE_CPU_RECORD);
        z80_pack(buf);
        return buf;
    case FM: return ym2612_get_regs();
    default: return c.target(st);
    }
}

bool read_exact(void *dst, u32 n, void *file) { return areaRead(dst, 1, n, file) == n; }

int premature_eof(void)
{
    cd_log("KesuCdLoadState @ %x: areaRead: premature EOF\n\n\n", read_pos);
    return 1;
}

// The magic and the version: 0, or 1 with its log line.
int read_header(void *file)
{
    read_pos = 0;
    char magic[8];
    if (!read_exact(magic, 8, file)) return premature_eof();
    read_pos += 8;
    if (std::memcmp(magic, MAGIC, 8) != 0) {
        cd_log("KesuCdLoadState @ %x: bad header\n\n", read_pos);
        return 1;
    }
    u8 version[4];
    if (!read_exact(version, 4, file)) return premature_eof();
    read_pos += 4;
    return 0;
}

// One chunk's id and length. Returns 0 with the chunk, 1 on a fault (logged),
// or 2 at the end of the file.
int read_chunk_head(void *file, u32 &id, u32 &length)
{
    if (areaEof(file)) return 2;
    u8 id_byte;
    if (areaRead(&id_byte, 1, 1, file) != 1) return areaEof(file) ? 2 : premature_eof();
    read_pos += 1;
    u8 len[4];
    if (!read_exact(len, 4, file)) return premature_eof();
    read_pos += 4;
    id = id_byte;
    length = le_get32(len);
    if (length > LENGTH_MAX) {
        cd_log("KesuCdLoadState @ %x: bad length\n\n", read_pos);
        return 1;
    }
    return 0;
}

// Skips an unknown chunk: 0 to go on, 2 when the file ends within it.
int skip_chunk(void *file, u32 id, u32 length)
{
    cd_log("KesuCdLoadState: skipping unknown chunk %i of size %i\n\n", int(id), int(length));
    if (areaSeek(file, long(length), SEEK_CUR) != 0 || areaEof(file)) return 2;
    return 0;
}

// A known chunk's length against the expected one: 0 when it can be read
// (a shorter one fills the start of its target), 1 when it is too long.
int check_length(const cd_chunk &c, u32 length)
{
    if (length == c.length) return 0;
    cd_log("unexpected len %i, wanted %i (%s)\n", int(length), int(c.length), c.size_text);
    if (length < c.length) return 0;
    cd_log("KesuCdLoadState @ %x: failed.\n\n", read_pos);
    return 1;
}

// The chunks of a file, staged: each known id has the room of its full
// length, and how many bytes a chunk of it brought.
struct stage {
    u8 *block = nullptr;
    u32 offset[CHUNK_IDS] = {};
    u32 got[CHUNK_IDS] = {};
    bool seen[CHUNK_IDS] = {};

    bool allocate()
    {
        u32 total = 0;
        for (const cd_chunk &c : chunks) {
            offset[c.id] = total;
            total += c.length;
        }
        block = static_cast<u8 *>(std::calloc(total, 1));
        return block != nullptr;
    }
    ~stage() { std::free(block); }
    u8 *data(u32 id) { return block + offset[id]; }
};

// Reads the whole file into the stage: 0 when it is sound to the end.
int read_file(void *file, stage &s)
{
    if (read_header(file)) return 1;
    for (;;) {
        u32 id, length;
        const int head = read_chunk_head(file, id, length);
        if (head == 2) return 0;
        if (head) return 1;
        const cd_chunk *c = id < CHUNK_IDS ? chunk_by_id(id) : nullptr;
        if (!c) {
            if (skip_chunk(file, id, length)) return 0;
            continue;
        }
        if (check_length(*c, length)) return 1;
        if (!read_exact(s.data(id), length, file)) return premature_eof();
        read_pos += int(length);
        s.seen[id] = true;
        if (length > s.got[id]) s.got[id] = length;
    }
}

// Restored fields that index tables or buffers or count time, held in the
// ranges the chips' own writes keep them in: the data controller's buffer
// addresses wrap as its DMA and the drive wrap them, the drive's track stays
// within the track table, and the tick accumulator below its limit (out of
// range it would tick the drive on every line).
void hold_in_range(mcd_state *st)
{
    const u32 tick_limit = mcd_tick_limit();
    if (u32(st->m.tick_acc) >= tick_limit) st->m.tick_acc = s32(u32(st->m.tick_acc) % tick_limit);

    pcm_check_restored();
    gfx_check_restored();

    mcd_cdc &cdc = st->cdc;
    cdc.dac &= 0xffff;
    cdc.pt &= 0x7fff;
    cdc.wa &= 0x7fff;

    if (st->scd.track > u32(MCD_TOC_SIZE)) st->scd.track = MCD_TOC_SIZE;
}

void apply(mcd_state *st, stage &s)
{
    for (const cd_chunk &c : chunks) {
        if (!s.seen[c.id]) continue;
        const u8 *data = s.data(c.id);
        const u32 got = s.got[c.id];
        switch (c.kind) {
        case CPU_MAIN:
        case CPU_SUB: state_cpu_unpack(data, c.kind == CPU_SUB); break;
        case Z80: z80_unpack(data); break;
        case FM:
            std::memcpy(ym2612_get_regs(), data, got);
            ym2612_restore_regs();
            break;
        default:
            if (c.id == 7) state_misc_load(data, got);
            else std::memcpy(c.target(st), data, got);
            break;
        }
    }
    hold_in_range(st);

    // The stored Word RAM is in the 2M layout; then the maps of the mode.
    if (mcd_word_ram_1m(*st)) mcd_wordram_to_1m(st->word_ram2M);
    mcd_wordram_remap(st->s68k_regs[3]);
    mcd_cdda_resume(); // when the kept track index names a track of the table
    mem_store16(st->bios + 0x72, st->m.hint_vector);
}

} // namespace

int state_write_chunk(int id, int length, const void *data, void *file)
{
    u8 head[5];
    head[0] = u8(id);
    le_put32(head + 1, u32(length));
    if (areaWrite(head, 1, 5, file) != 5) return 0;
    return areaWrite(data, 1, size_t(length), file) == size_t(length) ? 1 : 0;
}

int KesuCdSaveState(void *file)
{
    mcd_state *st = mcd();
    if (!st) return 1;
    areaWrite(MAGIC, 1, 8, file);
    u8 version[4];
    le_put32(version, state_version);
    areaWrite(version, 1, 4, file);

    // What the Sega CD chunks store besides the record as it stands: the
    // audio position, the hint vector and Word RAM in its 2M layout.
    st->m.cdda_offs1024 = u16(mp3_get_offset());
    st->m.hint_vector = u16(mem_load16(st->bios + 0x72));
    const bool converted = mcd_word_ram_1m(*st);
    if (converted) mcd_wordram_to_2m(st->word_ram2M);

    u8 buf[STATE_CPU_RECORD];
    int failed = 0;
    for (const cd_chunk &c : chunks) {
        if (c.kind == Z80 && !(KesuOptions & SOUND_OPTIONS)) continue;
        if (KesuStateProgress && (!c.text_options || (KesuOptions & c.text_options))) KesuStateProgress(c.text);
        if (!state_write_chunk(c.id, int(c.length), chunk_data(c, st, buf), file)) {
            failed = 1;
            break;
        }
    }
    if (converted) mcd_wordram_to_1m(st->word_ram2M);
    return failed;
}

int KesuCdLoadState(void *file)
{
    mcd_state *st = mcd();
    if (!st) return 1;
    stage s;
    if (!s.allocate()) return 1;
    if (read_file(file, s)) return 1;
    apply(st, s);
    return 0;
}

int KesuCdLoadStateGfx(void *file)
{
    if (read_header(file)) return 1;
    for (int taken = 0; taken < 4;) {
        u32 id, length;
        const int head = read_chunk_head(file, id, length);
        if (head == 2) return 0;
        if (head) return 1;
        if (id != 3 && id != 5 && id != 6 && id != 8) {
            if (areaSeek(file, long(length), SEEK_CUR) != 0 || areaEof(file)) return 0;
            continue;
        }
        const cd_chunk &c = *chunk_by_id(id);
        if (check_length(c, length)) return 1;
        if (!read_exact(c.target(nullptr), length, file)) return premature_eof();
        read_pos += int(length);
        taken++;
    }
    return 0;
}
