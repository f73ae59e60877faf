#include "tests/support/disc_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/core/cso_writer.h"

namespace {

std::vector<u8> read_all(const std::string &path)
{
    std::vector<u8> bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        u8 buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

bool write_all(const std::string &path, const std::vector<u8> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string quote(const std::string &s) { return "'" + s + "'"; }

struct disc_dir {
    std::string path;
    disc_dir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalune-discs-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~disc_dir()
    {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

// An ISO image of the system area and a few files of known bytes.
bool make_iso(const std::string &dir, disc_region region, const std::string &out)
{
    const std::string area = dir + "/sysarea.bin";
    const std::string root = dir + "/root";
    std::filesystem::create_directories(root);
    if (!write_all(area, disc_system_area(region))) return false;
    // Files whose bytes tell their sector: the 16-bit sector number and the
    // offset in it, repeated.
    for (int n = 0; n < 3; n++) {
        std::vector<u8> bytes(size_t(40 + 30 * n) * 2048);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = u8((i * 7 + n * 31 + (i >> 11) * 13) ^ (i >> 9));
        if (!write_all(root + "/FILE" + std::to_string(n) + ".DAT", bytes)) return false;
    }
    return run_tool("genisoimage -quiet -V MORVALUNE -G " + quote(area) + " -o " + quote(out) + " " + quote(root));
}

}  // namespace

bool run_tool(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<u8> disc_system_area(disc_region region)
{
    std::vector<u8> area(16 * 2048);
    for (size_t i = 0; i < area.size(); i++) area[i] = u8(i >> 11 ^ i * 3);
    auto put = [&](size_t at, const char *text) { std::memcpy(area.data() + at, text, std::strlen(text)); };
    put(0x000, "SEGADISCSYSTEM  ");
    put(0x010, "MORVALUNE   ");
    put(0x100, "SEGA MEGA DRIVE ");
    put(0x200, "\xa1\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00");
    area[0x20b] = region == disc_region::japan ? 0xa1 : region == disc_region::europe ? 0x64 : 0x7a;
    return area;
}

const disc_images &test_discs(void)
{
    static disc_dir dir;
    static disc_images discs;
    static bool made = false;
    if (made) return discs;
    made = true;
    const std::string d = dir.path;
    const std::string iso = d + "/game.iso";
    const std::string bin = d + "/game.bin";
    const std::string cso = d + "/game.cso";
    const std::string zip = d + "/game.zip";
    if (!make_iso(d, disc_region::usa, iso) || !make_iso(d, disc_region::japan, d + "/japan.iso") ||
        !make_iso(d, disc_region::europe, d + "/europe.iso"))
        return discs;
    if (!run_tool("python3 " + quote(MORVALUNE_SOURCE_DIR "/tests/support/iso2bin.py") + " " + quote(iso) + " " + quote(bin)))
        return discs;
    std::vector<u8> bytes = read_all(iso);
    if (!write_all(cso, cso_write(bytes, 0, [](u32 b) { return b % 3 == 0; }).bytes)) return discs;
    if (!run_tool("cd " + quote(d) + " && zip -q -X game.zip game.iso")) return discs;
    discs = {d, iso, bin, cso, zip, d + "/japan.iso", d + "/europe.iso", std::move(bytes)};
    return discs;
}

std::string make_sine_mp3(const std::string &dir, const std::string &name, int freq, int rate, double seconds,
                          double level, int kbps, bool id3)
{
    const std::string wav = dir + "/" + name + ".wav";
    const std::string mp3 = dir + "/" + name + ".mp3";
    char synth[256];
    std::snprintf(synth, sizeof synth, "sox -n -r %d -c 2 -b 16 %s synth %g sine %d vol %g", rate, quote(wav).c_str(),
                  seconds, freq, level);
    if (!run_tool(synth)) return "";
    std::string lame = "lame --quiet --cbr -b " + std::to_string(kbps) + " ";
    lame += id3 ? "--id3v2-only --tt 'Morvalune test tone' --ta Morvalune --pad-id3v2-size 300 " : "--noreplaygain ";
    if (!run_tool(lame + quote(wav) + " " + quote(mp3))) return "";
    std::remove(wav.c_str());
    return mp3;
}

std::vector<s16> mpg123_decode(const std::string &mp3)
{
    const std::string wav = mp3 + ".ref.wav";
    std::vector<s16> samples;
    if (!run_tool("mpg123 -q --no-gapless -w " + quote(wav) + " " + quote(mp3))) return samples;
    const std::vector<u8> bytes = read_all(wav);
    std::remove(wav.c_str());
    // The WAV's "data" chunk.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const u32 len = u32(bytes[at + 4]) | u32(bytes[at + 5]) << 8 | u32(bytes[at + 6]) << 16 | u32(bytes[at + 7]) << 24;
        if (!std::memcmp(bytes.data() + at, "data", 4)) {
            const size_t n = std::min<size_t>(len, bytes.size() - at - 8) / 2;
            samples.resize(n);
            std::memcpy(samples.data(), bytes.data() + at + 8, n * 2);
            break;
        }
        at += 8 + len + (len & 1);
    }
    return samples;
}
