#pragma once
// A started stand-in for each test, and small helpers shared by the tests.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"

class Headless : public ::testing::Test {
protected:
    // Virtual clock and real-rate sound unless a test asks otherwise.
    void start(PlatOptions options = {})
    {
        options.headless = true;
        ASSERT_EQ(plat_startup_with(options), 0);
    }
    void SetUp() override { start(); }
    void TearDown() override { plat_shutdown(); }
};

// Runs body on a thread of the stand-in and returns once it has ended (the
// stand-in has no join; a semaphore tells the end).
template <class F>
void run_on_thread(F body, int stack_size = 0x4000)
{
    struct Job {
        F *body;
        int done;
    };
    Job job{&body, plat_sema_create("done", 0, 1)};
    int id = plat_thread_create(
        "worker",
        [](u32, void *argp) {
            Job *j = *static_cast<Job **>(argp);
            (*j->body)();
            plat_sema_signal(j->done, 1);
            return 0;
        },
        40, stack_size);
    ASSERT_GT(id, 0);
    Job *p = &job;
    ASSERT_EQ(plat_thread_start(id, sizeof p, &p), 0);
    ASSERT_EQ(plat_sema_wait(job.done, 1), 0);
    plat_sema_delete(job.done);
}

// Waits until done() holds, testing it every millisecond of the stand-in's
// clock (a virtual clock moves on meanwhile): whether it came true within
// `limit` of real time, a limit only a real failure reaches, however busy
// the host is.
template <class P>
bool wait_for(P done, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        plat_delay_us(1000);
    }
    return true;
}

// An RGB picture read back from a PNG file (empty when it cannot be read).
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};
Picture read_png(const std::string &path);

// A fresh directory below the test's working directory.
std::string fresh_dir(const std::string &name);
