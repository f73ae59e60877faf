// Threads, semaphores, the clock and the callbacks.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "tests/platform/fixture.h"

using Kernel = Headless;

TEST_F(Kernel, SemaphoreCountStopsAtItsMaximum)
{
    int sem = plat_sema_create("sndsem", 0, 1);
    ASSERT_GT(sem, 0);
    EXPECT_EQ(plat_sema_signal(sem, 1), 0);
    EXPECT_EQ(plat_sema_signal(sem, 1), PLAT_ERR_SEMA_OVERFLOW);
    EXPECT_EQ(plat_sema_signal(sem, 1), PLAT_ERR_SEMA_OVERFLOW);

    // Only one unit is there: the second wait lasts until another thread
    // signals, 10 ms later on the virtual clock.
    int helper = plat_thread_create(
        "signaller",
        [](u32, void *argp) {
            plat_delay_us(10000);
            plat_sema_signal(*static_cast<int *>(argp), 1);
            return 0;
        },
        30, 0);
    ASSERT_EQ(plat_thread_start(helper, sizeof sem, &sem), 0);
    u32 t0 = plat_time_us();
    EXPECT_EQ(plat_sema_wait(sem, 1), 0);
    EXPECT_EQ(plat_time_us() - t0, 0u);
    EXPECT_EQ(plat_sema_wait(sem, 1), 0);
    EXPECT_EQ(plat_time_us() - t0, 10000u);
    EXPECT_EQ(plat_sema_delete(sem), 0);
}

TEST_F(Kernel, SemaphoreArgumentsAndDeletion)
{
    EXPECT_EQ(plat_sema_create("bad", 2, 1), PLAT_ERR_ILLEGAL_ARG);
    EXPECT_EQ(plat_sema_create("bad", -1, 1), PLAT_ERR_ILLEGAL_ARG);
    EXPECT_EQ(plat_sema_create("bad", 0, 0), PLAT_ERR_ILLEGAL_ARG);
    EXPECT_EQ(plat_sema_wait(12345, 1), PLAT_ERR_UNKNOWN_SEMA);
    EXPECT_EQ(plat_sema_signal(12345, 1), PLAT_ERR_UNKNOWN_SEMA);

    // A waiter is released with an error when its semaphore goes away.
    int sem = plat_sema_create("gone", 0, 1);
    int result = 1;
    int done = plat_sema_create("done", 0, 1);
    struct Args {
        int sem, done;
        int *result;
    } args{sem, done, &result};
    int waiter = plat_thread_create(
        "waiter",
        [](u32, void *argp) {
            Args *a = static_cast<Args *>(argp);
            *a->result = plat_sema_wait(a->sem, 1);
            plat_sema_signal(a->done, 1);
            return 0;
        },
        30, 0);
    ASSERT_EQ(plat_thread_start(waiter, sizeof args, &args), 0);
    // On the virtual clock a delay ends only once every other thread waits:
    // the waiter is waiting by then.
    plat_delay_us(1000);
    EXPECT_EQ(plat_sema_delete(sem), 0);
    EXPECT_EQ(plat_sema_wait(done, 1), 0);
    EXPECT_EQ(result, PLAT_ERR_WAIT_DELETE);
    EXPECT_EQ(plat_sema_wait(sem, 1), PLAT_ERR_UNKNOWN_SEMA);
    plat_sema_delete(done);
}

TEST_F(Kernel, ThreadsGetTheirArgumentsNameAndAtLeast256KiBOfStack)
{
    struct Seen {
        size_t stack = 0;
        int priority = 0, id = 0;
        char name[16] = {};
        u32 args = 0;
        int value = 0;
        std::atomic<bool> done{false}; // the thread has filled in the rest
    };
    static Seen seen;
    int id = plat_thread_create(
        "update_thread",
        [](u32 args, void *argp) {
            pthread_attr_t attr;
            pthread_getattr_np(pthread_self(), &attr);
            pthread_attr_getstacksize(&attr, &seen.stack);
            pthread_attr_destroy(&attr);
            pthread_getname_np(pthread_self(), seen.name, sizeof seen.name);
            seen.priority = plat_thread_priority();
            seen.id = plat_thread_self();
            seen.args = args;
            seen.value = *static_cast<int *>(argp);
            seen.done = true;
            return 0;
        },
        17, 4000);
    ASSERT_GT(id, 0);
    int value = 1234;
    ASSERT_EQ(plat_thread_start(id, sizeof value, &value), 0);
    EXPECT_LT(plat_thread_start(id, 0, nullptr), 0);  // running, or ended and gone
    EXPECT_EQ(plat_thread_start(99999, 0, nullptr), PLAT_ERR_UNKNOWN_THREAD);
    value = 0;  // the thread has its own copy
    ASSERT_TRUE(wait_for([] { return seen.done.load(); }));
    EXPECT_GE(seen.stack, (size_t)PLAT_MIN_STACK);
    EXPECT_STREQ(seen.name, "update_thread");
    EXPECT_EQ(seen.priority, 17);
    EXPECT_EQ(seen.id, id);
    EXPECT_NE(plat_thread_self(), id);
    EXPECT_EQ(seen.args, sizeof value);
    EXPECT_EQ(seen.value, 1234);
}

// The virtual clock moves only while every thread waits, straight to the
// next deadline: two threads sleeping side by side see exact times, and
// ten virtual seconds pass in far less real time.
TEST_F(Kernel, VirtualClockRunsThreadsOnExactDeadlines)
{
    static std::vector<u32> woke;
    woke.clear();
    u32 t0 = plat_time_us();
    auto real0 = std::chrono::steady_clock::now();
    run_on_thread([] {
        u32 start = plat_time_us();
        for (int i = 0; i < 3; i++) {
            plat_delay_us(300000);
            woke.push_back(plat_time_us() - start);
        }
    });
    EXPECT_EQ(woke, (std::vector<u32>{300000, 600000, 900000}));
    EXPECT_EQ(plat_time_us() - t0, 900000u);
    plat_delay_us(9100000);
    EXPECT_EQ(plat_time_us() - t0, 10000000u);
    // Far less even on a host whose every core is busy.
    EXPECT_LT(std::chrono::steady_clock::now() - real0, std::chrono::seconds(5));

    // A thread that works "for a while" moves the clock itself.
    plat_headless_advance_time(20000);
    EXPECT_EQ(plat_time_us() - t0, 10020000u);
}

TEST(KernelTime, DifferencesSurviveTheWrap)
{
    struct Case {
        u32 later, earlier;
        s32 diff;
    } cases[] = {
        {1000, 500, 500},
        {500, 1000, -500},
        {0x00000100, 0xffffff00, 0x200},    // across the wrap
        {0xffffff00, 0x00000100, -0x200},
        {0x7fffffff, 0, 0x7fffffff},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(plat_time_diff(c.later, c.earlier), c.diff) << std::hex << c.later << " " << c.earlier;
        EXPECT_EQ(plat_time_reached(c.later, c.earlier), c.diff >= 0);
    }
}

TEST_F(Kernel, SystemTimeStartsAtItsBaseAndWraps)
{
    plat_shutdown();
    PlatOptions o;
    o.time_base = 0xffff0000u;
    start(o);
    u32 before = plat_time_us();
    EXPECT_EQ(before, 0xffff0000u);
    plat_delay_us(0x20000);
    u32 after = plat_time_us();
    EXPECT_EQ(after, 0x00010000u);
    EXPECT_EQ(plat_time_diff(after, before), 0x20000);
}

TEST(KernelRealClock, DelaysLastAtLeastTheirTime)
{
    PlatOptions o;
    o.headless = true;
    o.virtual_clock = false;
    ASSERT_EQ(plat_startup_with(o), 0);
    u32 t0 = plat_time_us();
    auto real0 = std::chrono::steady_clock::now();
    plat_delay_us(20000);
    s32 took = plat_time_diff(plat_time_us(), t0);
    EXPECT_GE(took, 20000);
    // Not a thousand times longer (a busy host may add some time, not that).
    EXPECT_LT(took, 2000000);
    EXPECT_GE(std::chrono::steady_clock::now() - real0, std::chrono::microseconds(20000));
    plat_shutdown();
}

namespace {

struct Notices {
    std::atomic<int> exits{0}, last_exit_count{0}, powers{0};
    std::atomic<u32> last_flags{0};
    std::atomic<int> thread{0};
};
Notices notices;

void start_callback_thread()
{
    notices.exits = notices.powers = notices.last_exit_count = 0;
    plat_exit_callback_register(
        [](int count, void *) {
            notices.exits++;
            notices.last_exit_count = count;
            notices.thread = plat_thread_self();
            return 0;
        },
        nullptr);
    plat_power_callback_register(
        0,
        [](int, u32 flags, void *) {
            notices.powers++;
            notices.last_flags = flags;
            return 0;
        },
        nullptr);
    int id = plat_thread_create(
        "update_thread",
        [](u32, void *) -> int { plat_sleep_thread_cb(); },
        17, 4000);
    ASSERT_EQ(plat_thread_start(id, 0, nullptr), 0);
}

}  // namespace

// The callbacks run on their own thread: the test waits for them (a signal
// reaches that thread through a watcher that the virtual clock does not
// wait for, so only the real-time limit bounds those waits).
TEST_F(Kernel, ExitRequestsAndSignalsReachTheExitCallbackCounted)
{
    start_callback_thread();
    plat_headless_request_exit();
    ASSERT_TRUE(wait_for([] { return notices.exits == 1; }));
    EXPECT_EQ(notices.last_exit_count, 1);
    EXPECT_NE(notices.thread, plat_thread_self());

    // SIGINT and SIGTERM are exit requests too; the second one says so.
    raise(SIGINT);
    ASSERT_TRUE(wait_for([] { return notices.exits == 2; }));
    EXPECT_EQ(notices.last_exit_count, 2);
    raise(SIGTERM);
    ASSERT_TRUE(wait_for([] { return notices.exits == 3; }));
    EXPECT_EQ(notices.last_exit_count, 3);

    plat_headless_power_event(PLAT_POWER_SUSPENDING);
    ASSERT_TRUE(wait_for([] { return notices.powers == 1; }));
    EXPECT_EQ(notices.last_flags, PLAT_POWER_SUSPENDING);
}
