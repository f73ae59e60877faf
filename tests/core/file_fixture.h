#pragma once
// Helpers of the file layer's tests: a temporary directory, whole-file reads
// and writes, test data that deflate neither ignores nor flattens, archives
// made by the zip tool, and capture of the core's log lines.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/types.h"
#include "tools/support/core_host.h"

struct temp_dir {
    std::string path;
    temp_dir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalune-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~temp_dir()
    {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

inline void write_file(const std::string &path, const std::vector<u8> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<u8> read_bytes(const std::string &path)
{
    std::vector<u8> bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        u8 buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// Runs of repeated text between runs of noise: deflate finds matches, uses
// several blocks and cannot shrink the noise.
inline std::vector<u8> test_bytes(size_t size, u32 seed)
{
    std::vector<u8> v(size);
    u32 x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        bool noise = (i / 1500) % 3 == 2;
        v[i] = noise ? u8(x >> 16) : u8("SEGA MEGA DRIVE "[(i + seed) % 16] + (i / 4096) % 7);
    }
    return v;
}

// Makes dir/archive from the named files of dir with the zip tool.
inline void zip_files(const temp_dir &dir, const std::string &archive, const std::string &options,
                      const std::vector<std::string> &files)
{
    std::string command = "cd '" + dir.path + "' && zip -q -X " + options + " '" + archive + "'";
    for (const std::string &f : files) command += " '" + f + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Captures the core's log lines (log_printf) while it lives.
struct log_capture {
    log_capture()
    {
        core_host_log_kept.clear();
        core_host_log_keep = 1;
    }
    std::string take()
    {
        core_host_log_keep = 0;
        return std::move(core_host_log_kept);
    }
    // The lines without the core's "%05i:%03i: " (frame, line) in front.
    std::string take_lines()
    {
        std::string lines;
        const std::string text = take();
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const bool prefixed = end - at > 11 && text[at + 5] == ':' && text[at + 9] == ':';
            lines += text.substr(prefixed ? at + 11 : at, end - (prefixed ? at + 11 : at));
            at = end;
        }
        return lines;
    }
};
