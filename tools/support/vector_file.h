#pragma once
// Reading a file of single-step test vectors: a JSON array of tests,
// gzip-compressed or plain (zlib reads a plain file as it stands).
// Programs that include this link ZLIB::ZLIB and nlohmann_json.

#include <zlib.h>

#include <nlohmann/json.hpp>
#include <string>

// Reads and parses the file at path into tests. Returns null, or what is
// wrong with the file.
inline const char *read_vector_file(const std::string &path, nlohmann::json &tests)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return "cannot be read";
    std::string text;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    gzclose(f);
    if (n != 0) return "cannot be read";
    tests = nlohmann::json::parse(text, nullptr, false);
    if (tests.is_discarded() || !tests.is_array()) return "not a JSON array of tests";
    return nullptr;
}
