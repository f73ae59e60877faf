// z80-cpm: runs a CP/M-80 program (.com) on the Z80 interpreter over a flat
// 64 KB memory, with the two console functions of the BDOS.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/z80/z80.h"
#include "tools/support/z80_flat.h"

namespace {

const char usage[] =
    "usage: z80-cpm [--groups FIRST-LAST] FILE.com\n"
    "Loads FILE.com at 0x0100 and runs it until it jumps to 0x0000. BDOS\n"
    "function 2 (print the character in E) and 9 (print the string at DE up\n"
    "to '$') are served at 0x0005; the word at 0x0006 holds the top of the\n"
    "program's memory.\n"
    "  --groups FIRST-LAST  for the instruction exercisers (zexdoc, zexall):\n"
    "      run only test groups FIRST to LAST, counted from 1 in the order\n"
    "      the program prints them, by patching the program's test table\n"
    "      pointer and the table's end.\n";

using engine = z80cpu_engine<z80cpu_flat_memory>;

u8 ram[65536];
z80cpu_context cpu;

// The BDOS entry at 0x0005 is JP BDOS_TRAP; its address doubles as the
// memory top at 0x0006. The trap routine is OUT (BDOS_PORT),A then RET.
constexpr u16 BDOS_TRAP = 0xFF00;
constexpr u8 BDOS_PORT = 0x00;
constexpr u16 PROGRAM = 0x0100;
constexpr u32 PROGRAM_MAX = 0xF000 - PROGRAM;  // leaves room for the stack

bool failed;

void bdos_call(u16 port, u8)
{
    if ((port & 0xFF) != BDOS_PORT) return;
    u8 function = u8(cpu.bc);
    if (function == 2) {
        std::putchar(u8(cpu.de));
    } else if (function == 9) {
        for (u32 i = 0; i < 65536; i++) {
            char ch = char(ram[u16(cpu.de + i)]);
            if (ch == '$') break;
            std::putchar(ch);
        }
    } else {
        std::fprintf(stderr, "z80-cpm: unsupported BDOS function %u\n", function);
        failed = true;
    }
    std::fflush(stdout);
}

u16 peek16(u32 a) { return u16(ram[a & 0xFFFF] | ram[(a + 1) & 0xFFFF] << 8); }
void poke16(u32 a, u16 v)
{
    ram[a & 0xFFFF] = u8(v);
    ram[(a + 1) & 0xFFFF] = u8(v >> 8);
}

// The exercisers start with LD HL,tests then loop over the table of test
// addresses (ending in a zero word) with LD A,(HL); INC HL; OR (HL); JP Z.
bool select_groups(u32 first, u32 last, u32 size)
{
    static const u8 loop[] = {0x7E, 0x23, 0xB6, 0xCA};
    for (u32 a = PROGRAM; a + 3 + sizeof loop <= PROGRAM + size; a++) {
        if (ram[a] != 0x21 || std::memcmp(&ram[a + 3], loop, sizeof loop) != 0) continue;
        u16 table = peek16(a + 1);
        u32 count = 0;
        while (count < 0x8000 && peek16(table + 2 * count) != 0) count++;
        if (first < 1 || first > last || last > count) {
            std::fprintf(stderr, "z80-cpm: groups %u-%u out of 1-%u\n", first, last, count);
            return false;
        }
        poke16(a + 1, u16(table + 2 * (first - 1)));
        poke16(table + 2 * last, 0);
        return true;
    }
    std::fprintf(stderr, "z80-cpm: no exerciser test table found\n");
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *path = nullptr;
    u32 first = 0, last = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--groups") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%u-%u", &first, &last) != 2 || first == 0) {
                std::fputs(usage, stderr);
                return 2;
            }
        } else if (argv[i][0] != '-' && !path) {
            path = argv[i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (!path) {
        std::fputs(usage, stderr);
        return 2;
    }

    std::FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "z80-cpm: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    size_t size = std::fread(&ram[PROGRAM], 1, PROGRAM_MAX, f);
    bool too_big = std::fgetc(f) != EOF;
    std::fclose(f);
    if (too_big) {
        std::fprintf(stderr, "z80-cpm: %s: larger than %u bytes\n", path, PROGRAM_MAX);
        return 1;
    }
    if (first && !select_groups(first, last, u32(size))) return 1;

    ram[0x0000] = 0x76;  // warm boot: HALT ends the run
    ram[0x0005] = 0xC3;  // JP BDOS_TRAP
    poke16(0x0006, BDOS_TRAP);
    ram[BDOS_TRAP] = 0xD3;  // OUT (BDOS_PORT),A
    ram[BDOS_TRAP + 1] = BDOS_PORT;
    ram[BDOS_TRAP + 2] = 0xC9;  // RET

    z80cpu_flat_memory::ram = ram;
    z80cpu_init(&cpu);
    z80cpu_map_fetch(&cpu, 0x0000, 0xFFFF, ram);
    z80cpu_set_port_out_cb(&cpu, bdos_call);
    z80cpu_reset(&cpu);
    z80cpu_set_reg(&cpu, Z80_REG_SP, BDOS_TRAP);
    z80cpu_set_reg(&cpu, Z80_REG_PC, PROGRAM);

    auto start = std::chrono::steady_clock::now();
    u64 tstates = 0;
    while (!cpu.halt && !failed) tstates += u64(engine::exec(&cpu, 1 << 16));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n");
    std::fprintf(stderr, "z80-cpm: %llu T-states in %.2f s (%.0f emulated MHz)\n",
                 static_cast<unsigned long long>(tstates), seconds, tstates / seconds / 1e6);
    return failed ? 1 : 0;
}
