#pragma once
// The frontend started in-process with logging on (tests/psp/fixture.h),
// test games in its memory stick, and what the loader holds released after
// each test.

#include <string>
#include <vector>

#include "common/config.h"
#include "tests/psp/fixture.h"

class Files : public Frontend {
protected:
    void SetUp() override { start({}, true); }
    void TearDown() override;

    // A test game copied into the memory stick under name.
    void put_rom(const std::string &name, const char *test_rom = "roms/sgdk-hello-world.bin");
    // rom_file_name = name, then emu_ReloadRom().
    int load(const std::string &name);
    // The bytes of a file of the memory stick, and whether it is there.
    std::vector<u8> bytes_of(const std::string &name);
    bool exists(const std::string &name);
    void put_bytes(const std::string &name, const std::vector<u8> &bytes);
    // Savestates written gzip-compressed or plain.
    void set_gzip(bool on)
    {
        if (on) current_config.emu_opt |= EOPT_GZIP_SAVES;
        else current_config.emu_opt &= ~EOPT_GZIP_SAVES;
    }
};

// The bytes of a record.
std::vector<u8> record_bytes(const emu_config &c);
