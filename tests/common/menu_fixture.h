#pragma once
// The menu framework on the headless stand-in: a fresh memory stick with a
// log file, the framebuffers of psp_init, the menu font of menu_init, and
// PNG files made for the skin.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types.h"
#include "tests/common/screen_text.h"

class MenuFramework : public ::testing::Test {
protected:
    std::string dir;
    // A fresh memory stick; files written into it before start() are there
    // when the stand-in starts.
    void SetUp() override;
    // Starts the stand-in in the memory stick and runs menu_init.
    void start();
    void TearDown() override;
    std::string log_text();
    void write(const std::string &name, const std::string &bytes);
    bool started = false;
    std::string test_cwd;
};

// A PNG image: 8-bit grey (channels 1), grey with alpha (2), RGB (3) or RGBA
// (4), rows of width * channels bytes.
std::string png_bytes(int width, int height, int channels, const std::vector<u8> &pixels);
