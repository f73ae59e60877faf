/*
 * Joins relative paths to a root; a non-empty MORVALUNE_TESTDATA replaces the compiled-in data
 * directory, while the build root is fixed.
 */
#include "tests/support/testdata.h"

#include <cstdlib>

std::string testdata_path(const std::string &relative)
{
    const char *env = std::getenv("MORVALUNE_TESTDATA");
    std::string base = env && *env ? env : MORVALUNE_TESTDATA_DIR;
    return base + "/" + relative;
}

std::string build_path(const std::string &relative)
{
    return std::string(MORVALUNE_BUILD_DIR) + "/" + relative;
}
