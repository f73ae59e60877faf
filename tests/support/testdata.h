#pragma once
// Where the tests find the shared test data and the build's own outputs.

#include <string>

// Path of a file or directory below the shared test data directory.
std::string testdata_path(const std::string &relative);

// Path of a file or directory below the top of the build tree.
std::string build_path(const std::string &relative);
