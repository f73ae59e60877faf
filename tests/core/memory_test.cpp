// The main 68000's memory map: region readers, bank registers, the write
// chains, the multi-game copy and the fetch map with its guard words.

#include "tests/core/machine_fixture.h"

#include "core/m68k/m68k.h"

namespace {

struct read_case {
    u32 address;
    int size; // 8, 16 or 32
    u32 expected;
};

u32 read(u32 a, int size)
{
    switch (size) {
    case 8: return mem_read8(a) & 0xff;
    case 16: return mem_read16(a) & 0xffff;
    default: return mem_read32(a);
    }
}

void expect_reads(const std::vector<read_case> &cases)
{
    for (const read_case &c : cases)
        EXPECT_EQ(read(c.address, c.size), c.expected)
            << std::hex << "address 0x" << c.address << " size " << std::dec << c.size;
}

using memory_map = machine_test;

TEST_F(memory_map, reads_of_a_512k_image_across_the_regions)
{
    insert(0x80000);
    Kesu.ram[0x1235 ^ 1] = 0x5a;
    mem_store16(Kesu.ram + 0xfffe, 0x1122);
    mem_store16(Kesu.ram + 0x0000, 0x3344);
    expect_reads({
        {0x000102, 16, 0x0081},
        {0x000103, 8, 0x81},      // odd byte: low half of the word
        {0x000102, 8, 0x00},
        {0x07fffe, 16, 0x07ff},   // last word of the image
        {0x07fffc, 32, 0x07fe07ff},
        {0x07fffe, 32, 0x07ff0000}, // the second word lies in region 1, past the image
        {0x080000, 8, 0},         // regions past the image are unmapped
        {0x080000, 32, 0},
        {0x200000, 16, 0},        // region 4: past the image, no save memory
        {0x9ffffe, 16, 0},
        {0xa80000, 16, 0},        // regions 21-23 read zero
        {0xbffffe, 32, 0},
        {0xe01235, 8, 0x5a},      // work RAM mirrored every 64 KB
        {0xff1235, 8, 0x5a},
        {0xfffffe, 16, 0x1122},
        {0xfffffe, 32, 0x11223344}, // a long at the last word wraps within RAM
        {0x01fffe, 32, 0x01ff0200},
        // upper address bits are ignored
        {0x1000102, 16, 0x0081},
    });
}

TEST_F(memory_map, an_image_of_twenty_regions_keeps_every_rom_reader)
{
    insert(20 * MEM_REGION_SIZE);
    Kesu.m.z80Run = 1; // the long's second word is a Z80 RAM read: 0 while the Z80 has its bus
    expect_reads({{0x980000, 16, 0x9800}, {0x9ffffe, 32, 0x9fff0000}});
    insert(0x280000); // 5 regions: region 4 reads the image, 5 does not
    expect_reads({{0x27fffe, 16, 0x27ff}, {0x280000, 16, 0}, {0x27fffe, 32, 0x27ff0000}});
}

TEST_F(memory_map, bank_registers_switch_read_windows_but_not_instruction_fetch)
{
    insert(0x400000);
    mem_write8(0xa130f3, 5); // window 1 := region 5 (0x280000)
    expect_reads({{0x080000, 8, 0x28}, {0x080002, 16, 0x2801}, {0x0ffffc, 32, 0x2ffe2fff}});
    EXPECT_EQ(m68k_main.fetch_bank[8], reinterpret_cast<uintptr_t>(Kesu.rom));

    mem_write16(0xa130f2, 0x0007); // word writes never reach the bank registers
    EXPECT_EQ(read(0x080000, 16), 0x2800u);

    mem_write8(0xa130ff, 12); // window 7 := region 12, past the 4 MB image
    expect_reads({{0x380000, 16, 0}, {0x3ffffe, 32, 0}});
    mem_write8(0xa130fd, 28); // window 6 := the RAM reader
    mem_store16(Kesu.ram + 0x10, 0xbeef);
    expect_reads({{0x300010, 16, 0xbeef}});

    mem_setup_read_tables(); // a reset returns to the linear mapping
    expect_reads({{0x080000, 16, 0x0800}, {0x380000, 16, 0x3800}, {0x300010, 16, 0x3008}});
}

TEST_F(memory_map, region_4_and_unmapped_readers_answer_for_the_save_memory)
{
    // 2 MB image, SRAM at 0x200001-0x203fff: mapped only with sram_ctrl bit 0.
    insert(0x200000);
    ASSERT_EQ(sram_install(0x200001, 0x203fff, 0x3fff, SRAM_SETTLED), 0);
    KesuSram.data[0] = 0x77;
    KesuSram.data[1] = 0x66;
    EXPECT_EQ(read(0x200001, 8), 0u);
    Kesu.m.sram_ctrl |= SRAM_MAPPED;
    expect_reads({{0x200001, 8, 0x77}, {0x200001, 16, 0x7766}, {0x200000, 8, 0}});

    // 4 MB image, SRAM at 0x200000: ROM until 0xa130f1 maps it in.
    insert(0x400000);
    ASSERT_EQ(sram_install(0x200000, 0x20ffff, 0x10000, SRAM_SETTLED), 0);
    KesuSram.data[0] = 0xab; // save memory in 68000 byte order
    KesuSram.data[1] = 0xcd;
    KesuSram.data[2] = 0x12;
    KesuSram.data[3] = 0x34;
    EXPECT_EQ(read(0x200000, 16), 0x2000u);
    mem_write8(0xa130f1, 1);
    expect_reads({{0x200000, 16, 0xabcd}, {0x200000, 32, 0xabcd1234}, {0x200001, 8, 0xcd}});

    // A window in a region past the image is answered by the unmapped reader.
    insert(0x80000);
    ASSERT_EQ(sram_install(0x300000, 0x30ffff, 0x10000, SRAM_SETTLED), 0);
    KesuSram.data[0x10] = 0x99;
    EXPECT_EQ(read(0x300010, 8), 0u);
    Kesu.m.sram_ctrl |= SRAM_MAPPED;
    expect_reads({{0x300010, 8, 0x99}, {0x310000, 8, 0}});
}

TEST_F(memory_map, vdp_area_reads_pick_the_bytes_of_one_port_access)
{
    insert(0x80000);
    probe::vdp_read = [](u32 a) { return 0xab00u | (a & 0x1c); };
    expect_reads({
        {0xc00004, 8, 0xab},       // even byte: high byte of the port word
        {0xc00005, 8, 0x04},       // odd byte: low byte
        {0xc00004, 16, 0xab04},
        {0xc00008, 32, 0xab08ab08}, // two port reads, high word first
        {0xc00024, 16, 0},         // a & 0xe0: no port
        {0xc10004, 16, 0},         // address bits 16-18: no port
    });
    auto reads = probe::of("vdp_read");
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads[0].a, 0xc00005); // the even byte is read through the odd address
    EXPECT_EQ(reads[1].a, 0xc00005);
    EXPECT_EQ(reads[3].a, 0xc00008);
    EXPECT_EQ(reads[4].a, 0xc0000a);
}

TEST_F(memory_map, writes_reach_ram_vdp_and_sound_chips)
{
    insert(0x80000);
    KesuOptions = KOPT_EMU_FM | KOPT_EMU_PSG;
    probe::ym2612_write = [](int, int) { return 1; };

    mem_write8(0xc00004, 0x12);      // VDP control byte, doubled
    mem_write16(0xc00004, 0x8134);
    mem_write32(0xc00000, 0x11223344); // two port writes, high half first
    mem_write8(0xc00011, 0x9f);      // PSG, also from its mirror in the Z80 area
    mem_write8(0xa07f11, 0x80);
    mem_write16(0xa07f10, 0x00bf);
    mem_write8(0xa04001, 0x2a);      // FM data, part 1
    mem_write16(0xa04002, 0x1234);   // a word write puts its low byte on the port

    std::vector<probe::call> vdp = probe::of("vdp_write");
    ASSERT_EQ(vdp.size(), 4u);
    EXPECT_EQ(vdp[0].a, 0xc00004);
    EXPECT_EQ(vdp[0].b, 0x1212);
    EXPECT_EQ(vdp[1].b, 0x8134);
    EXPECT_EQ(vdp[2].a, 0xc00000);
    EXPECT_EQ(vdp[2].b, 0x1122);
    EXPECT_EQ(vdp[3].a, 0xc00002);
    EXPECT_EQ(vdp[3].b, 0x3344);

    std::vector<probe::call> psg = probe::of("sn76496_write");
    ASSERT_EQ(psg.size(), 3u);
    EXPECT_EQ(psg[0].a, 0x9f);
    EXPECT_EQ(psg[1].a, 0x80);
    EXPECT_EQ(psg[2].a, 0xbf);

    std::vector<probe::call> fm = probe::of("ym2612_write");
    ASSERT_EQ(fm.size(), 2u);
    EXPECT_EQ(fm[0].a, 1);
    EXPECT_EQ(fm[0].b, 0x2a);
    EXPECT_EQ(fm[1].a, 2);
    EXPECT_EQ(fm[1].b & 0xff, 0x34);
    EXPECT_EQ(sound_split_flags, 1u);

    // Without the chips emulated, their writes go nowhere.
    KesuOptions = 0;
    probe::calls.clear();
    mem_write8(0xc00011, 1);
    mem_write8(0xa04000, 1);
    EXPECT_EQ(probe::count("sn76496_write") + probe::count("ym2612_write"), 0u);

    // RAM in every size; a long at the last word wraps to the first.
    mem_write8(0xff0101, 0x42);
    mem_write16(0xe00010, 0xcafe);
    mem_write32(0xfffffe, 0xaabbccdd);
    EXPECT_EQ(Kesu.ram[0x100], 0x42);
    EXPECT_EQ(mem_load16(Kesu.ram + 0x10), 0xcafeu);
    EXPECT_EQ(mem_load16(Kesu.ram + 0xfffe), 0xaabbu);
    EXPECT_EQ(mem_load16(Kesu.ram + 0), 0xccddu);
}

TEST_F(memory_map, writes_to_the_z80_side)
{
    insert(0x80000);
    Kesu.m.z80Run = 1; // the Z80 has its bus: 68000 writes to its RAM are lost
    mem_write8(0xa00010, 0x55);
    EXPECT_EQ(Kesu.zram[0x10], 0);
    Kesu.m.z80Run = 0;
    mem_write8(0xa00010, 0x55);
    mem_write8(0xa08011, 0x66); // mirror
    EXPECT_EQ(Kesu.zram[0x10], 0x55);
    EXPECT_EQ(Kesu.zram[0x11], 0x66);
    mem_write16(0xa00020, 0x1234); // a word stores its high byte only
    EXPECT_EQ(Kesu.zram[0x20], 0x12);
    EXPECT_EQ(Kesu.zram[0x21], 0);

    // The bank register shifts a bit in at bit 8, from every write path.
    mem_write8(0xa06000, 1);
    mem_write16(0xa06000, 1);
    mem_write32(0xa0e000, 0x00000001); // two word writes: 0, then 1
    EXPECT_EQ(Kesu.m.z80_bank, 0x160);

    // Z80 reset: byte bit 0 or word bit 8 clear resets; 1 does nothing.
    mem_write8(0xa11200, 1);
    mem_write16(0xa11200, 0x0100);
    EXPECT_EQ(probe::count("z80_reset"), 0u);
    mem_write8(0xa11200, 0);
    mem_write16(0xa11200, 0x0000);
    EXPECT_EQ(probe::count("z80_reset"), 2u);
}

TEST_F(memory_map, multigame_copy_moves_a_game_to_the_start_of_the_image)
{
    insert(0x300000);
    mem_write8(0xa13010, 0); // game at 0x100000: 2 MB copied over 0, the ranges overlap
    EXPECT_EQ(mem_read16(0x000000) & 0xffff, test_rom_word(0x100000));
    EXPECT_EQ(mem_read16(0x0ffffe) & 0xffff, test_rom_word(0x1ffffe));
    EXPECT_EQ(mem_read16(0x100000) & 0xffff, test_rom_word(0x200000));
    EXPECT_EQ(mem_read16(0x1ffffe) & 0xffff, test_rom_word(0x2ffffe));
    EXPECT_EQ(mem_read16(0x200000) & 0xffff, test_rom_word(0x200000)); // beyond the copy
    mem_write8(0xa1303f, 0); // 0x3f0000 lies past the image: nothing
    EXPECT_EQ(mem_read16(0x000000) & 0xffff, test_rom_word(0x100000));
}

TEST_F(memory_map, fetch_map_and_guard_words)
{
    const u32 cases[][2] = {
        // image size, buffer size
        {4, 0x80000},
        {0x7fff0, 0x80000},
        {0x7fff8, 0x80008}, // guard words need 16 bytes after the image
        {0x80000, 0x80010},
        {0x123456, 0x180000},
    };
    for (const auto &c : cases) EXPECT_EQ(mem_rom_buffer_size(c[0]), c[1]) << std::hex << c[0];

    insert(0x20000);
    const uintptr_t host_rom = reinterpret_cast<uintptr_t>(Kesu.rom);
    const uintptr_t ram = reinterpret_cast<uintptr_t>(Kesu.ram);
    EXPECT_EQ(m68k_main.fetch_bank[0], host_rom);
    EXPECT_EQ(m68k_main.fetch_bank[1], host_rom);
    EXPECT_EQ(m68k_main.fetch_bank[2], host_rom - 0x20000); // past the image: the first 64 KB
    EXPECT_EQ(m68k_main.fetch_bank[0xa0], host_rom - 0xa00000);
    EXPECT_EQ(m68k_main.fetch_bank[0xe0], ram - 0xe00000);
    EXPECT_EQ(m68k_main.fetch_bank[0xff], ram - 0xff0000);
    EXPECT_EQ(m68k_main.read_word, mem_read16);
    EXPECT_EQ(m68k_main.write_long, mem_write32);

    // JMP-to-self / line-F words right after the image, at the end of the
    // buffer and after work RAM.
    for (u32 at : {0x20000u, 0x20008u, u32(rom.size()) - 16, u32(rom.size()) - 4}) {
        EXPECT_EQ(mem_load16(Kesu.rom + at), 0x4efau) << std::hex << at;
        EXPECT_EQ(mem_load16(Kesu.rom + at + 2), 0xfffeu) << std::hex << at;
    }
    EXPECT_EQ(Kesu.ram_guard[0], 0x4efa);
    EXPECT_EQ(Kesu.ram_guard[KESU_RAM_GUARD_WORDS - 1], 0xfffe);
}

} // namespace

namespace {

// Instruction fetch that runs off the end of the image, of its buffer or of
// work RAM meets guard words and re-bases through the fetch map (or stays
// trapped in place), never reading past the host buffers.
struct fetch_guard : machine_test {
    void run_from(u32 pc, int cycles)
    {
        m68k_main.pc = pc;
        m68k_main.sr = 0x2700;
        m68k_main.areg[7] = 0xff8000;
        m68k_main.exec_flags = 0;
        m68k_current = &m68k_main;
        m68k_run(cycles, 0);
    }
    static void ram_word(u32 a, u16 w) { mem_store16(Kesu.ram + (a & 0xffff), w); }
    bool stopped() const { return m68k_main.exec_flags & M68K_FLAG_STOPPED; }
};

constexpr u16 STOP = 0x4e72, SR_2700 = 0x2700;

TEST_F(fetch_guard, running_off_the_end_of_ram_re_bases)
{
    insert(0x80000);
    mem_store16(Kesu.rom + 0, STOP); // where the last RAM bank continues: ROM 0
    mem_store16(Kesu.rom + 2, SR_2700);
    ram_word(0, STOP); // where bank 0xe0 continues: bank 0xe1, RAM 0
    ram_word(2, SR_2700);
    for (u32 a = 0xfff8; a < 0x10000; a += 2) ram_word(a, 0); // ORI.B #0,D0 twice

    run_from(0xfffff8, 200);
    EXPECT_TRUE(stopped());
    EXPECT_EQ(m68k_main.pc, 0x1000004u); // the PC keeps its upper bits

    run_from(0xe0fff8, 200);
    EXPECT_TRUE(stopped());
    EXPECT_EQ(m68k_main.pc, 0xe10004u);
}

TEST_F(fetch_guard, running_off_the_image_and_its_buffer)
{
    // A 512 KB image ends on a region boundary: the guard right after it.
    insert(0x80000);
    mem_store16(Kesu.rom + 0, STOP);
    mem_store16(Kesu.rom + 2, SR_2700);
    for (u32 a = 0x7fff8; a < 0x80000; a += 2) mem_store16(Kesu.rom + a, 0);
    run_from(0x7fff8, 200);
    EXPECT_TRUE(stopped());
    EXPECT_EQ(m68k_main.pc, 0x80004u); // bank 8 lies past the image: the first 64 KB

    // Code entered past the image's guard runs through the zeros to the
    // guard at the buffer's end and stays there.
    insert(0x7ff00);
    run_from(0x7ffe0, 1000);
    EXPECT_FALSE(stopped());
    EXPECT_EQ(m68k_main.pc, 0x7fff0u);

    // A bank past a small image maps its first 64 KB; running on from there
    // (983,000 cycles of zeros) meets the guard at the buffer's end, which
    // jumps to its own address 0x8fff0 in bank 8, and runs on from there.
    insert(0x8000);
    run_from(0x18010, 1200000); // past the 16 guard bytes after the image
    EXPECT_GT(m68k_main.pc, 0x90000u);
    EXPECT_LT(m68k_main.pc, 0x100000u);
}

} // namespace
