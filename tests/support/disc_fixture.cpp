/*
 * Builds disc images and MP3 tracks by running external command-line tools, and reads WAV files
 * back as samples. Both disc entry points go through make_iso, which leaves its inputs in the
 * target directory, so calls on one directory must follow one another. A failed step ends the
 * chain early, and the caller sees an empty dir, string or vector instead of an error code.
 * test_discs keeps one set for the whole process.
 */
#include "tests/support/disc_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/core/cso_writer.h"
#include "tests/core/file_fixture.h"

namespace {

bool write_all(const std::string &path, const std::vector<u8> &bytes)
{
    // The file is closed before the write result is consulted, so it closes on a short write too,
    // and a failed final flush also counts as failure.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Keeps the shell from splitting or expanding a path; the text itself must hold no single quote.
std::string quote(const std::string &s) { return "'" + s + "'"; }

// An ISO image of the system area and a few files of known bytes.
bool make_iso(const std::string &dir, const std::vector<u8> &system_area, const std::string &out)
{
    const std::string area = dir + "/sysarea.bin";
    const std::string root = dir + "/root";
    std::filesystem::create_directories(root);
    if (!write_all(area, system_area)) return false;
    // Files whose bytes tell their sector: the 16-bit sector number and the
    // offset in it, repeated.
    for (int n = 0; n < 3; n++) {
        // 40, 70 and 100 sectors of 2048 bytes.
        std::vector<u8> bytes(size_t(40 + 30 * n) * 2048);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = u8((i * 7 + n * 31 + (i >> 11) * 13) ^ (i >> 9));
        if (!write_all(root + "/FILE" + std::to_string(n) + ".DAT", bytes)) return false;
    }
    return run_tool("genisoimage -quiet -V MORVALUNE -G " + quote(area) + " -o " + quote(out) + " " + quote(root));
}

}  // namespace

// The redirection binds to the last command of an && chain. A cd in the command moves only the
// child shell, not the test program.
bool run_tool(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<u8> disc_system_area(disc_region region)
{
    std::vector<u8> area(16 * 2048);
    // Multiplying by 3 repeats every 2048 bytes in the low byte, so only the sector number tells
    // sectors apart: offset 1 gives 3 in sector 0 and 3 ^ 1 = 2 in sector 1.
    for (size_t i = 0; i < area.size(); i++) area[i] = u8(i >> 11 ^ i * 3);
    auto put = [&](size_t at, const char *text) { std::memcpy(area.data() + at, text, std::strlen(text)); };
    put(0x000, "SEGADISCSYSTEM  ");
    put(0x010, "MORVALUNE   ");
    put(0x100, "SEGA MEGA DRIVE ");
    put(0x200, "\xa1\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00");
    area[0x20b] = region == disc_region::japan ? 0xa1 : region == disc_region::europe ? 0x64 : 0x7a;
    return area;
}

disc_images make_disc_set(const std::string &d, const std::vector<u8> &system_area)
{
    disc_images discs;
    const std::string iso = d + "/game.iso";
    if (!make_iso(d, system_area, iso)) return discs;
    if (!run_tool("python3 " + quote(MORVALUNE_SOURCE_DIR "/tests/support/iso2bin.py") + " " + quote(iso) + " " + quote(d + "/game.bin")))
        return discs;
    std::vector<u8> bytes = read_bytes(iso);
    if (!write_all(d + "/game.cso", cso_write(bytes, 0, [](u32 b) { return b % 3 == 0; }).bytes)) return discs;
    // Zipping from inside the directory stores the entry as plain game.iso, without a path.
    if (!run_tool("cd " + quote(d) + " && zip -q -X game.zip game.iso")) return discs;
    // Filled only once every form exists, so a non-empty dir means a complete set. The order
    // follows the struct's declaration.
    discs = {d, iso, d + "/game.bin", d + "/game.cso", d + "/game.zip", "", "", std::move(bytes)};
    return discs;
}

const disc_images &test_discs(void)
{
    static temp_dir dir; // removed at the program's end
    static disc_images discs;
    static bool made = false;
    if (made) return discs;
    // Set before the work starts: after a failure, later calls return the empty set at once
    // instead of running the tools again.
    made = true;
    const std::string d = dir.path;
    disc_images usa = make_disc_set(d, disc_system_area(disc_region::usa));
    if (usa.dir.empty() || !make_iso(d, disc_system_area(disc_region::japan), d + "/japan.iso") ||
        !make_iso(d, disc_system_area(disc_region::europe), d + "/europe.iso"))
        return discs;
    usa.iso_japan = d + "/japan.iso";
    usa.iso_europe = d + "/europe.iso";
    discs = std::move(usa);
    return discs;
}

std::string make_sine_mp3(const std::string &dir, const std::string &name, int freq, int rate, double seconds,
                          double level, int kbps, bool id3)
{
    const std::string wav = dir + "/" + name + ".wav";
    const std::string mp3 = dir + "/" + name + ".mp3";
    char synth[256]; // -R: the same dither every run, so the same file
    std::snprintf(synth, sizeof synth, "sox -R -n -r %d -c 2 -b 16 %s synth %g sine %d vol %g", rate, quote(wav).c_str(),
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
    // Without gapless trimming, the encoder's delay and padding stay in the samples.
    if (!run_tool("mpg123 -q --no-gapless -w " + quote(wav) + " " + quote(mp3))) return {};
    std::vector<s16> samples = read_wav(wav);
    std::remove(wav.c_str());
    return samples;
}

std::vector<s16> read_wav(const std::string &path, int *channels, int *rate)
{
    const std::vector<u8> bytes = read_bytes(path);
    auto le16 = [&](size_t at) { return u32(bytes[at]) | u32(bytes[at + 1]) << 8; };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    std::vector<s16> samples;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) return samples;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const u32 len = le32(at + 4);
        // A length running past the file's end is cut to the bytes present. The loop condition
        // keeps body within the file, so the subtraction can't wrap.
        const size_t body = at + 8, have = std::min<size_t>(len, bytes.size() - body);
        if (!std::memcmp(bytes.data() + at, "fmt ", 4) && have >= 16) {
            if (channels) *channels = int(le16(body + 2));
            if (rate) *rate = int(le32(body + 4));
        } else if (!std::memcmp(bytes.data() + at, "data", 4)) {
            // Copies little-endian samples as they lie, which needs a little-endian host; an odd
            // last byte is dropped.
            samples.resize(have / 2);
            std::memcpy(samples.data(), bytes.data() + body, samples.size() * 2);
            break;
        }
        // Chunks are padded to even length: one of 5 bytes at 12 puts the next at 20 + 5 + 1 = 26.
        at = body + len + (len & 1);
    }
    return samples;
}
