// The frontend's logic reaches the system only through platform/: no file
// of common/ or psp/ includes SDL, POSIX thread, process or file headers, or
// calls SDL or POSIX thread functions.

// GCC 12 reports "may be used uninitialized" inside <regex>'s own automaton
// when optimising with the sanitizers: a false positive of the library code.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

TEST(Sources, FrontendCallsTheSystemOnlyThroughThePlatform)
{
    const std::regex include(R"(#\s*include\s*[<"](SDL[^>"]*|pthread\.h|unistd\.h|semaphore\.h|signal\.h|)"
                             R"(fcntl\.h|dirent\.h|spawn\.h|sched\.h|sys/[^>"]*|mpg123\.h)[>"])");
    const std::regex call(R"(\b(SDL_\w+|pthread_\w+|sem_(init|wait|post|destroy)|usleep|nanosleep|)"
                          R"(clock_gettime|getcwd|chdir|mkdir|opendir|readdir|fork|_exit)\s*\()");
    int files = 0;
    for (const char *dir : {"common", "psp"}) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(MORVALUNE_SOURCE_DIR) / dir)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            files++;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); n++) {
                EXPECT_FALSE(std::regex_search(line, include)) << entry.path() << ":" << n << ": " << line;
                EXPECT_FALSE(std::regex_search(line, call)) << entry.path() << ":" << n << ": " << line;
            }
        }
    }
    EXPECT_GT(files, 10);
}
