#pragma once
// Where the tests find the shared test data and the build's own outputs.

#include <string>

// Path of a file or directory below the shared test data directory.
std::string testdata_path(const std::string &relative);

// Path of a file or directory below the top of the build tree.
std::string build_path(const std::string &relative);

// The Sega CD test BIOS image the build assembles (tests/cd/bios).
inline std::string test_bios_path(void) { return build_path("tests/cd/bios/us_scd1_9210.bin"); }
