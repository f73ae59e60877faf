// Save memory: SRAM protection and the changed flag, settling the kind,
// serial EEPROM round trips in its three addressing schemes by bit-banging
// the two-wire protocol through the 68000 map, and hostile windows.

#include "tests/core/machine_fixture.h"

namespace {

using save_memory = machine_test;

TEST_F(save_memory, sram_protection_and_the_changed_flag)
{
    insert(0x400000);
    ASSERT_EQ(sram_install(0x200000, 0x20ffff, 0x10000, SRAM_SETTLED), 0);
    EXPECT_EQ(KesuSram.size, 0x10000u);

    // Not mapped for reading: the window reads ROM, but writes still land.
    mem_write8(0x200001, 0x5a);
    EXPECT_EQ(KesuSram.data[1], 0x5a);
    EXPECT_EQ(KesuSram.changed, 1);
    EXPECT_EQ(mem_read8(0x200001) & 0xff, u32(test_rom_word(0x200000) & 0xff));

    // Writing the value already held does not count as a change; a word
    // through the direct path always does.
    KesuSram.changed = 0;
    mem_write8(0x200001, 0x5a);
    EXPECT_EQ(KesuSram.changed, 0);
    mem_write16(0x200000, 0x005a);
    EXPECT_EQ(KesuSram.changed, 1);
    mem_write32(0x200004, 0x11223344);
    EXPECT_EQ(KesuSram.data[4], 0x11);
    EXPECT_EQ(KesuSram.data[7], 0x44);

    // Write protect through 0xa130f1 bit 1.
    mem_write8(0xa130f1, 3);
    KesuSram.changed = 0;
    mem_write8(0x200010, 0x99);
    mem_write16(0x200012, 0x9999);
    EXPECT_EQ(KesuSram.data[0x10], 0);
    EXPECT_EQ(KesuSram.data[0x12], 0);
    EXPECT_EQ(KesuSram.changed, 0);
    EXPECT_EQ(mem_read16(0x200004) & 0xffff, 0x1122u); // mapped now
}

TEST_F(save_memory, the_first_access_settles_an_undeclared_kind)
{
    // 1 MB image, save memory not declared: the default window, kind open.
    insert(0x100000);
    ASSERT_EQ(sram_install(0x200000, 0x203fff, 0x4000, 0), 0);
    mem_write8(0x200001, 0x01);
    EXPECT_EQ(Kesu.m.sram_ctrl & (SRAM_EEPROM | SRAM_SETTLED), SRAM_EEPROM | SRAM_SETTLED);
    EXPECT_EQ(KesuSram.start, 0x200000u);
    EXPECT_EQ(KesuSram.end, 0x200001u);

    ASSERT_EQ(sram_install(0x200000, 0x203fff, 0x4000, 0), 0);
    mem_write8(0x200010, 0x42);
    EXPECT_EQ(Kesu.m.sram_ctrl & (SRAM_EEPROM | SRAM_SETTLED), SRAM_SETTLED);
    EXPECT_EQ(KesuSram.data[0x10], 0x42);

    // A mapped byte read at 0x200002 or above settles SRAM; a word read does not.
    ASSERT_EQ(sram_install(0x200000, 0x203fff, 0x4000, 0), 0);
    Kesu.m.sram_ctrl |= SRAM_MAPPED;
    mem_read16(0x200010);
    EXPECT_FALSE(Kesu.m.sram_ctrl & SRAM_SETTLED);
    mem_read8(0x200001);
    EXPECT_FALSE(Kesu.m.sram_ctrl & SRAM_SETTLED);
    mem_read8(0x200002);
    EXPECT_TRUE(Kesu.m.sram_ctrl & SRAM_SETTLED);
}

// Drives the EEPROM's two lines through byte writes into its window, with
// each line change far enough from the last one to be clocked.
struct eeprom_bus {
    u32 address;    // window start
    int sda = 1, scl = 1;

    void write_lines(int line)
    {
        const kesu_sram &s = KesuSram;
        for (u32 parity = 0; parity < 2; parity++) {
            const bool carries_scl = (s.eeprom_lanes & 1) == parity;
            const bool carries_sda = ((s.eeprom_lanes >> 1) & 1) == parity;
            if (!(line == 0 ? carries_sda : carries_scl)) continue;
            u32 v = 0;
            if (carries_scl) v |= u32(scl) << s.eeprom_bit_scl;
            if (carries_sda) v |= u32(sda) << s.eeprom_bit_sda_in;
            cpu_cycles_total += 40;
            mem_write8(address | parity, v);
            return;
        }
    }
    void set_sda(int v) { sda = v; write_lines(0); }
    void set_scl(int v) { scl = v; write_lines(1); }
    int read_sda()
    {
        cpu_cycles_total += 4;
        return (mem_read8(address | 1) >> KesuSram.eeprom_bit_sda_out) & 1;
    }

    void start() { set_sda(1); set_scl(1); set_sda(0); set_scl(0); }
    // The device sees each line state at the next access, so a read follows
    // the last change.
    void stop() { set_sda(0); set_scl(1); set_sda(1); read_sda(); }
    void write_bit(int b) { set_sda(b); set_scl(1); set_scl(0); }
    void write_byte(u8 v)
    {
        for (int i = 7; i >= 0; i--) write_bit((v >> i) & 1);
    }
    // The ninth clock; the device pulls SDA low for it.
    int ack()
    {
        set_sda(1);
        set_scl(1);
        const int r = read_sda();
        set_scl(0);
        return r;
    }
    u8 read_byte()
    {
        u8 v = 0;
        set_sda(1);
        for (int i = 0; i < 8; i++) {
            set_scl(1);
            v = u8(v << 1 | read_sda());
            set_scl(0);
        }
        return v;
    }
};

struct eeprom_wiring {
    const char *name;
    u32 start, end;
    u8 type, lanes, bit_scl, bit_sda_in, bit_sda_out;
};

void install_eeprom(const eeprom_wiring &w)
{
    ASSERT_EQ(sram_install(w.start, w.end, EEPROM_SIZE, SRAM_EEPROM | SRAM_SETTLED), 0);
    KesuSram.eeprom_type = w.type;
    KesuSram.eeprom_lanes = w.lanes;
    KesuSram.eeprom_bit_scl = w.bit_scl;
    KesuSram.eeprom_bit_sda_in = w.bit_sda_in;
    KesuSram.eeprom_bit_sda_out = w.bit_sda_out;
}

TEST_F(save_memory, eeprom_type0_write_and_read_back)
{
    insert(0x80000);
    install_eeprom({"type 0", 0x200000, 0x200001, 0, 3, 1, 0, 0});
    eeprom_bus bus{0x200000};
    bus.start();
    bus.write_byte(0x0a); // word 5, write
    EXPECT_EQ(bus.ack(), 0);
    bus.write_byte(0x5a);
    EXPECT_EQ(bus.ack(), 0);
    bus.stop();
    EXPECT_EQ(KesuSram.data[5], 0x5a);
    EXPECT_EQ(KesuSram.changed, 1);

    bus.start();
    bus.write_byte(0x0b); // word 5, read
    bus.ack();
    EXPECT_EQ(bus.read_byte(), 0x5a); // most significant bit first
    EXPECT_EQ(bus.ack(), 0);
    bus.stop();
    EXPECT_FALSE(Kesu.m.sram_ctrl & SRAM_TRANSFER);
}

TEST_F(save_memory, eeprom_type0_page_write_wraps_within_four_words)
{
    insert(0x80000);
    install_eeprom({"type 0", 0x200000, 0x200001, 0, 3, 1, 0, 0});
    eeprom_bus bus{0x200000};
    bus.start();
    bus.write_byte(7 << 1); // word 7, write
    bus.ack();
    for (u8 v : {0x11, 0x22, 0x33}) {
        bus.write_byte(v);
        bus.ack();
    }
    bus.stop();
    EXPECT_EQ(KesuSram.data[7], 0x11);
    EXPECT_EQ(KesuSram.data[4], 0x22); // after word 7 comes word 4
    EXPECT_EQ(KesuSram.data[5], 0x33);
}

TEST_F(save_memory, eeprom_types_2_and_3_round_trip)
{
    const eeprom_wiring wirings[] = {
        // SCL on even, SDA on odd addresses, bit 0 each (two-byte-address parts)
        {"type 3", 0x200000, 0x200001, 3, 2, 0, 0, 0},
        // type 2 read back through bit 7, both lines on even addresses
        {"type 2", 0x300000, 0x380001, 2, 0, 1, 0, 7},
    };
    for (const eeprom_wiring &w : wirings) {
        SCOPED_TRACE(w.name);
        insert(0x80000);
        install_eeprom(w);
        eeprom_bus bus{w.start};
        const u32 address = w.type == 3 ? 0x1234 : 0x5a3; // type 2: 11 bits
        const u8 device = u8(0xa0 | (w.type == 2 ? (address >> 7) & 0x0e : 0));
        auto set_address = [&] {
            bus.start();
            bus.write_byte(device);
            EXPECT_EQ(bus.ack(), 0);
            if (w.type == 3) {
                bus.write_byte(u8(address >> 8));
                EXPECT_EQ(bus.ack(), 0);
            }
            bus.write_byte(u8(address));
            EXPECT_EQ(bus.ack(), 0);
        };
        set_address();
        bus.write_byte(0xc3);
        bus.ack();
        bus.write_byte(0x3c); // the next byte of the page
        bus.ack();
        bus.stop();
        EXPECT_EQ(KesuSram.data[address & 0x1fff], 0xc3);
        EXPECT_EQ(KesuSram.data[(address + 1) & 0x1fff], 0x3c);

        set_address(); // a read: set the address, then a new start with the read flag
        bus.start();
        bus.write_byte(device | 1);
        bus.ack();
        EXPECT_EQ(bus.read_byte(), 0xc3);
        EXPECT_EQ(bus.ack(), 0);
        EXPECT_EQ(bus.read_byte(), 0x3c); // the address counts on
        bus.stop();
    }
}

TEST_F(save_memory, eeprom_line_timing)
{
    insert(0x80000);
    install_eeprom({"type 0", 0x200000, 0x200001, 0, 3, 1, 0, 0});
    // SDA falls and then SCL falls within 15 cycles: the state with SDA low
    // and SCL high is never clocked, so no start condition is seen.
    eeprom_bus bus{0x200000};
    bus.set_sda(1);
    bus.set_scl(1);
    cpu_cycles_total += 100;
    mem_write8(0x200001, 0x02); // SDA 0, SCL 1
    cpu_cycles_total += 10;
    mem_write8(0x200001, 0x00); // SDA 0, SCL 0
    cpu_cycles_total += 100;
    mem_read8(0x200001);
    EXPECT_FALSE(Kesu.m.sram_ctrl & SRAM_TRANSFER);

    // With the spacing kept the start is seen.
    bus.sda = 1;
    bus.scl = 1;
    bus.start();
    EXPECT_TRUE(Kesu.m.sram_ctrl & SRAM_TRANSFER);

    // During bit counter 8 with SCL low for 24 cycles or more, a read gives
    // the coming clock's bit: the acknowledge, 0.
    for (int i = 0; i < 7; i++) bus.write_bit(1);
    bus.set_sda(1);
    bus.set_scl(1);
    bus.set_scl(0);
    EXPECT_EQ(Kesu.m.eeprom_bitcycle, 8);
    cpu_cycles_total += 10;
    EXPECT_EQ(mem_read8(0x200001) & 1, 1u); // too soon: the SDA latch
    cpu_cycles_total += 20;
    EXPECT_EQ(mem_read8(0x200001) & 1, 0u);
}

TEST_F(save_memory, hostile_windows_stay_inside_the_buffer)
{
    struct window_case {
        const char *name;
        u32 start, end, size;
        u8 ctrl;
        int result;
        u32 buffer;
    } cases[] = {
        {"tiny", 0x200000, 0x200000, 1, SRAM_SETTLED, 0, 1},
        {"inverted", 0x210000, 0x200000, 0x4000, SRAM_SETTLED, 1, 0},
        {"inverted by masking", 0x00ff0000, 0x01000001, 0x10002, SRAM_SETTLED, 1, 0},
        {"huge", 0x000000, 0xffffff, 0x7fffffff, SRAM_SETTLED, 0, SRAM_MAX_SIZE},
        {"window larger than the size asked", 0x200000, 0x2fffff, 0x10, SRAM_SETTLED, 0, 0x100000},
        {"eeprom declared in the header", 0x200000, 0x203fff, 0x2000, SRAM_EEPROM | SRAM_SETTLED, 0, 0x2000},
        {"eeprom from a title row", 0x300000, 0x380001, 0x4000, SRAM_EEPROM | SRAM_SETTLED, 0, 0x4000},
        {"eeprom row, tiny size", 0x200000, 0x200000, 1, SRAM_EEPROM | SRAM_SETTLED, 0, EEPROM_SIZE},
        {"kind not settled", 0x200000, 0x2000ff, 0x100, 0, 0, EEPROM_SIZE},
    };
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.name);
        insert(0x80000);
        EXPECT_EQ(sram_install(c.start, c.end, c.size, c.ctrl), c.result);
        EXPECT_EQ(KesuSram.size, c.buffer);
        EXPECT_EQ(KesuSram.data != nullptr, c.result == 0);
        if (c.result) {
            EXPECT_EQ(Kesu.m.sram_ctrl, 0);
        }

        // A loaded state may flip the kind bits either way; every access
        // through the map at and around the window must stay inside.
        for (u8 ctrl : {u8(c.ctrl | SRAM_MAPPED), u8(c.ctrl ^ SRAM_EEPROM), u8(SRAM_MAPPED | SRAM_SETTLED)}) {
            Kesu.m.sram_ctrl = ctrl;
            Kesu.m.eeprom_address = 0x1fff;
            for (u32 a : {c.start - 1, c.start, c.start + 1, c.end - 1, c.end, c.end + 1, 0x200000u, 0x3fffffu, 0x380001u}) {
                a &= 0xffffff;
                mem_read8(a);
                mem_read16(a);
                mem_read32(a);
                mem_write8(a, 0xff);
                mem_write16(a, 0xffff);
                mem_write32(a, 0xffffffff);
                cpu_cycles_total += 50;
            }
        }
    }
}

} // namespace
