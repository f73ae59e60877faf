// Writes seed images for the cart fuzz target into the directory given:
// headers that declare each kind of save memory, titles of the title table,
// the region text, an interleaved image and a Sega CD BIOS signature.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct image {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(0x1000, ' ');
    void text(size_t at, const char *t) { std::memcpy(&bytes[at], t, std::strlen(t)); }
    void u32be(size_t at, unsigned v)
    {
        for (int i = 0; i < 4; i++) bytes[at + i] = (unsigned char)(v >> (24 - 8 * i));
    }
    void ram(unsigned char kind, unsigned start, unsigned end)
    {
        text(0x1b0, "RA");
        bytes[0x1b2] = 0xf8;
        bytes[0x1b3] = kind;
        u32be(0x1b4, start);
        u32be(0x1b8, end);
    }
};

bool save(const std::string &dir, const char *name, const std::vector<unsigned char> &bytes)
{
    std::FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    bool ok = true;

    image eeprom, battery, wide, blank, nba, micro, europe;
    eeprom.ram(0x40, 0x200001, 0x203fff);
    battery.ram(0x20, 0x200001, 0x20fffe);
    wide.ram(0x20, 0x00000000, 0x00ffffff);
    blank.u32be(0x18c, 0xcee0);
    nba.text(0x150, "NBA JAM TOURNAMENT EDITION");
    nba.ram(0x40, 0x200000, 0x200001);
    micro.text(0x150, "MICRO MACHINES II");
    europe.text(0x1f0, "EUROPE");
    ok &= save(dir, "eeprom.bin", eeprom.bytes);
    ok &= save(dir, "battery.bin", battery.bytes);
    ok &= save(dir, "wide.bin", wide.bytes);
    ok &= save(dir, "blank-title.bin", blank.bytes);
    ok &= save(dir, "nba.bin", nba.bytes);
    ok &= save(dir, "micro.bin", micro.bytes);
    ok &= save(dir, "europe.bin", europe.bytes);

    // Interleaved: a header and one block.
    std::vector<unsigned char> smd(0x200 + 0x4000);
    for (size_t i = 0; i < smd.size(); i++) smd[i] = (unsigned char)(i * 7 + (i >> 9));
    ok &= save(dir, "one-block.smd", smd);

    // A BIOS signature in a 128 KB image.
    std::vector<unsigned char> bios(0x20000, 0);
    std::memcpy(&bios[0x128], "BOOT", 4);
    ok &= save(dir, "bios.bin", bios);
    return ok ? 0 : 1;
}
