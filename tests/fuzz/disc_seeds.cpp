// Writes seed inputs for the disc fuzz target into the directory given: a
// mode byte, an audio-file byte, then a small Sega CD image as ISO, BIN and
// CSO (the zipped form is added by fuzz.sh with the zip tool).
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/core/cso_writer.h"

namespace {

void put(const std::string &path, u8 mode, u8 audio, const std::vector<u8> &image)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputc(mode, f);
    std::fputc(audio, f);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    std::vector<u8> iso(20 * 2048);
    for (size_t i = 0; i < iso.size(); i++) iso[i] = u8(i * 7 ^ i >> 11);
    std::memcpy(iso.data(), "SEGADISCSYSTEM  ", 16);
    iso[0x20b] = 0xa1;
    std::vector<u8> bin;
    for (size_t s = 0; s < iso.size() / 2048; s++) {
        std::vector<u8> raw(2352, 0);
        std::memset(raw.data() + 1, 0xff, 10);
        raw[15] = 1;
        std::memcpy(raw.data() + 16, iso.data() + s * 2048, 2048);
        bin.insert(bin.end(), raw.begin(), raw.end());
    }
    put(dir + "/iso", 0x00 | 4 << 2, 0x05, iso);
    put(dir + "/iso-nobuffer", 0x00, 0xff, iso);
    put(dir + "/bin", 0x01 | 8 << 2, 0x21, bin);
    put(dir + "/cso", 0x02 | 3 << 2, 0x80, cso_write(iso, 0, [](u32 b) { return b % 2 == 0; }).bytes);
    return 0;
}
