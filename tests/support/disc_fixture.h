#pragma once
// Sega CD discs for the tests, made with real tools: an ISO image with a
// Sega CD system area (genisoimage), a BIN image made from it by
// tests/support/iso2bin.py, a CSO image by the tests' CSO writer, a zipped
// ISO (zip), and MP3 tracks (sox and lame). Made once per test binary in a
// temporary directory that lives until the program ends.

#include <string>
#include <vector>

#include "core/types.h"

// Disc regions as the region byte of the system area gives them.
enum class disc_region { japan, usa, europe };

struct disc_images {
    std::string dir;                 // where they all lie
    std::string iso, bin, cso, zip;  // the USA disc in each form
    std::string iso_japan, iso_europe;
    std::vector<u8> iso_bytes;       // the USA ISO image's bytes
};

// The discs, made on the first call (an empty dir when a tool failed).
const disc_images &test_discs(void);

// One disc in every form under dir (game.iso, game.bin, game.cso, game.zip)
// with the given system area (16 sectors at most); the Japanese and
// European names stay empty. An empty dir member when a tool failed.
disc_images make_disc_set(const std::string &dir, const std::vector<u8> &system_area);

// The system area's first 16 sectors: "SEGADISCSYSTEM", a header and, from
// 0x200 on, the region code; the rest a pattern of the sector numbers.
std::vector<u8> disc_system_area(disc_region region);

// Makes dir/name.mp3 from a sine of freq Hz, `seconds` long, at `rate` Hz,
// 16-bit stereo at amplitude `level` (0-1), constant bit rate `kbps`, with
// an ID3v2 tag in front when id3 is set. "" when a tool failed.
std::string make_sine_mp3(const std::string &dir, const std::string &name, int freq, int rate, double seconds,
                          double level, int kbps, bool id3);

// Decodes an MP3 with `mpg123 -w` (gapless trimming off): interleaved
// stereo samples, empty when mpg123 failed.
std::vector<s16> mpg123_decode(const std::string &mp3);

// The samples of a WAV file of 16-bit PCM, interleaved, and its channel
// count and rate (when asked for); empty when the file holds none.
std::vector<s16> read_wav(const std::string &path, int *channels = nullptr, int *rate = nullptr);

// Runs a shell command; true on exit status 0.
bool run_tool(const std::string &command);
