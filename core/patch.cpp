// Patches and Game Genie codes.

#include "core/patch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kesu.h"
#include "core/m68k/m68k.h"
#include "core/memory.h"

kesu_patch *KesuPatches;
s32 KesuPatchCount;

namespace {

size_t patch_capacity; // items allocated at KesuPatches

// A character's value is its position here divided by 2: the capitals
// without I, O, Q and U, then the digits, each with its second form (the
// lower-case letter; O for 0 and I for 1).
constexpr char genie_alphabet[] = "AaBbCcDdEeFfGgHhJjKkLlMmNnPpRrSsTtVvWwXxYyZz0O1I2233445566778899";

int genie_value(char c)
{
    const char *p = c ? std::strchr(genie_alphabet, c) : nullptr;
    return p ? int(p - genie_alphabet) / 2 : -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The hexadecimal number of 1 to `most` digits at text.
bool parse_hex(const char *text, size_t len, size_t most, u32 *out)
{
    if (len < 1 || len > most) return false;
    u32 v = 0;
    for (size_t i = 0; i < len; i++) {
        const int d = hex_digit(text[i]);
        if (d < 0) return false;
        v = v << 4 | u32(d);
    }
    *out = v;
    return true;
}

// A code of 8 to 11 characters: Game Genie (8, or 9 with a dash as the
// 5th) or address:value. False when it does not decode.
bool decode_code(const char *code, size_t len, u32 *addr, u16 *value)
{
    if (len == 8) return patch_genie_decode(code, addr, value);
    if (len == 9 && code[4] == '-') {
        char genie[8];
        std::memcpy(genie, code, 4);
        std::memcpy(genie + 4, code + 5, 4);
        return patch_genie_decode(genie, addr, value);
    }
    const char *colon = static_cast<const char *>(std::memchr(code, ':', len));
    if (!colon) return false;
    const size_t addr_len = size_t(colon - code);
    u32 a, v;
    if (!parse_hex(code, addr_len, 6, &a) || !parse_hex(colon + 1, len - addr_len - 1, 4, &v)) return false;
    *addr = a;
    *value = u16(v);
    return true;
}

// Reads one line without its line feed, keeping at most size - 1
// characters: the rest of a longer line is skipped, not read as a line of
// its own. False at the end of the file.
bool read_line(FILE *file, char *buf, size_t size)
{
    size_t n = 0;
    int c = std::getc(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(file))
        if (n < size - 1) buf[n++] = char(c);
    buf[n] = 0;
    return true;
}

// Room for one more item; false when the array cannot grow.
bool reserve_item(void)
{
    if (patch_capacity >= size_t(KesuPatchCount) + 1) return true;
    const size_t capacity = 2 * patch_capacity + 1;
    void *grown = std::realloc(KesuPatches, capacity * sizeof(kesu_patch));
    if (!grown) return false;
    KesuPatches = static_cast<kesu_patch *>(grown);
    patch_capacity = capacity;
    return true;
}

// Adds the line's code, if it holds one. False when the list is full.
bool add_line(const char *line)
{
    if (!line[0] || is_space(line[0])) return true;
    size_t len = 0;
    while (line[len] && !is_space(line[len])) len++;
    if (len < 8 || len > 11) return true;
    u32 addr = 0;
    u16 value = 0;
    if (!decode_code(line, len, &addr, &value)) return true;
    if (!reserve_item()) return false;

    kesu_patch &p = KesuPatches[KesuPatchCount++];
    std::memset(&p, 0, sizeof p);
    std::memcpy(p.code, line, len);
    const char *name = line + len;
    while (is_space(*name)) name++;
    size_t name_len = std::strlen(name);
    while (name_len && is_space(name[name_len - 1])) name_len--;
    std::memcpy(p.name, name, std::min(name_len, sizeof p.name - 1));
    p.addr = addr;
    p.data = value;
    return true;
}

bool earlier_item_at(s32 i, u32 addr)
{
    for (s32 j = 0; j < i; j++)
        if (KesuPatches[j].addr == addr) return true;
    return false;
}

} // namespace

int patch_genie_decode(const char *code, u32 *addr, u16 *value)
{
    u32 v[8];
    for (int i = 0; i < 8; i++) {
        const int c = genie_value(code[i]);
        if (c < 0) {
            *addr = 0xffffffff;
            *value = 0xffff;
            return 0;
        }
        v[i] = u32(c);
    }
    // Each character's five bits go to scattered address and value bits.
    u32 a = 0, d = 0;
    d |= v[0] << 3;
    d |= v[1] >> 2;
    a |= (v[1] & 3) << 14;
    a |= v[2] << 9;
    a |= (v[3] & 15) << 20 | (v[3] >> 4) << 8;
    d |= (v[4] & 1) << 12;
    a |= (v[4] >> 1) << 16;
    d |= (v[5] & 1) << 15 | (v[5] >> 1) << 8;
    d |= (v[6] >> 3) << 13;
    a |= (v[6] & 7) << 5;
    a |= v[7];
    *addr |= a;
    *value = u16(*value | d);
    return 1;
}

int KesuPatchesLoad(const char *path)
{
    KesuPatchesFree();
    FILE *file = std::fopen(path, "r");
    if (!file) return -1;
    char line[256];
    while (read_line(file, line, sizeof line))
        if (!add_line(line)) break;
    std::fclose(file);
    return 0;
}

void KesuPatchesPrepare(void)
{
    for (s32 i = 0; i < KesuPatchCount; i++) {
        kesu_patch &p = KesuPatches[i];
        p.addr &= ~1u;
        p.orig = m68k_main.read_word ? u16(m68k_main.read_word(p.addr)) : 0;
        if (std::strstr(p.name, "AUTO")) p.active = 1;
    }
}

void KesuPatchesApply(void)
{
    for (s32 i = 0; i < KesuPatchCount; i++) {
        const kesu_patch &p = KesuPatches[i];
        if (p.addr < Kesu.rom_size) {
            // Only the first item for a word restores it, so a later active
            // item for the same word wins.
            if (p.active) mem_store16(Kesu.rom + p.addr, p.data);
            else if (!earlier_item_at(i, p.addr)) mem_store16(Kesu.rom + p.addr, p.orig);
        } else if (p.active && m68k_main.write_word) {
            // As a program would write it, through the main CPU's map of the
            // current mode; never undone.
            m68k_main.write_word(p.addr, p.data);
        }
    }
}

void KesuPatchesFree(void)
{
    std::free(KesuPatches);
    KesuPatches = nullptr;
    KesuPatchCount = 0;
    patch_capacity = 0;
}
