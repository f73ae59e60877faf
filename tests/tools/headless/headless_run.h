#pragma once
// Runs the built morvalune-headless as a program, the way a user does.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/testdata.h"

struct run_result {
    int status;
    std::string output;  // the standard output, then the standard error
    std::string errors;  // the standard error alone
};

// Runs the headless runner in dir with the arguments (shell words). Its
// standard error goes through a file in dir.
inline run_result headless(const std::string &dir, const std::string &args)
{
    const std::string errors = dir + "/headless-stderr.txt";
    const std::string command = "cd '" + dir + "' && '" + build_path("tools/headless/morvalune-headless") + "' " +
                                args + " 2>'" + errors + "'";
    run_result r{-1, "", ""};
    FILE *p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), int(buf.size()), p)) r.output += buf.data();
    r.status = WEXITSTATUS(pclose(p));
    std::ifstream in(errors, std::ios::binary);
    r.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    r.output += r.errors;
    return r;
}
