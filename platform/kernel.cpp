// Threads, semaphores, delays and the clock, on POSIX threads.
//
// One lock guards every thread record, semaphore and sleeper. Each thread
// waits on a condition variable of its own, and whoever ends a wait (a
// signal, a deletion, the clock) marks the waiter as running before it
// lets go of the lock. That bookkeeping is what drives the virtual clock:
// it only moves when no counted thread is running, and then straight to
// the earliest deadline.

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "platform/internal.h"
#include "platform/kernel.h"

namespace plat {
namespace {

struct ThreadRec {
    int id = 0;
    char name[32] = {};
    int priority = 32;
    int stack_size = 0;
    PlatThreadEntry entry = nullptr;
    std::vector<u8> args;
    bool ours = false;         // made by plat_thread_create
    bool started = false;
    bool participant = false;  // counted by the virtual clock
    bool woken = false;
    pthread_cond_t cond;

    ThreadRec() { pthread_cond_init(&cond, nullptr); }
    ~ThreadRec() { pthread_cond_destroy(&cond); }
};

struct SemaWaiter {
    ThreadRec *thread;
    int need;
    int result;
};

struct Sema {
    char name[32] = {};
    int count = 0;
    int max = 1;
    std::deque<SemaWaiter *> queue;
};

// The shared state lives for the whole process: threads may still run while
// the program exits, so none of it is ever destroyed.
struct Kernel {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::map<int, ThreadRec *> threads;
    std::map<int, Sema *> semas;
    std::multimap<u64, ThreadRec *> sleepers;
    int next_thread_id = 1;
    int next_sema_id = 1;
    int running = 0;  // counted threads not waiting in this layer

    // Read by any thread without the lock.
    std::atomic<ThreadRec *> main_thread{nullptr};
    std::atomic<bool> virtual_clock{false};
    std::atomic<u64> virtual_now{0};
    std::atomic<u64> real_offset{0};  // time base plus forward moves, real clock
    std::atomic<u64> real_origin{0};  // host monotonic time at start-up
};

Kernel &k()
{
    static Kernel *kernel = new Kernel;
    return *kernel;
}

struct Locked {
    Locked() { pthread_mutex_lock(&k().lock); }
    ~Locked() { pthread_mutex_unlock(&k().lock); }
};

u64 host_monotonic_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000u + (u64)ts.tv_nsec / 1000u;
}

// The record of a thread not made here, dropped when the thread ends.
struct ForeignRecord {
    ThreadRec *rec = nullptr;
    ~ForeignRecord()
    {
        if (!rec)
            return;
        {
            Locked guard;
            if (rec->participant)
                k().running--;
            if (k().main_thread == rec)
                k().main_thread = nullptr;
            k().threads.erase(rec->id);
        }
        delete rec;
    }
};

thread_local ThreadRec *t_self = nullptr;
thread_local ForeignRecord t_foreign;

// The calling thread's record; call with the lock held.
ThreadRec *self_locked()
{
    if (!t_self) {
        ThreadRec *rec = new ThreadRec;
        rec->id = k().next_thread_id++;
        std::snprintf(rec->name, sizeof rec->name, "thread-%d", rec->id);
        k().threads[rec->id] = rec;
        t_foreign.rec = rec;
        t_self = rec;
    }
    return t_self;
}

void wake_locked(ThreadRec *t)
{
    t->woken = true;
    if (t->participant)
        k().running++;
    pthread_cond_signal(&t->cond);
}

void wake_due_locked()
{
    auto &sleepers = k().sleepers;
    while (!sleepers.empty() && sleepers.begin()->first <= k().virtual_now.load()) {
        ThreadRec *t = sleepers.begin()->second;
        sleepers.erase(sleepers.begin());
        wake_locked(t);
    }
}

// With the virtual clock, time moves while every counted thread waits.
void advance_if_idle_locked()
{
    if (!k().virtual_clock)
        return;
    while (k().running <= 0 && !k().sleepers.empty()) {
        u64 next = k().sleepers.begin()->first;
        if (next > k().virtual_now.load())
            k().virtual_now.store(next);
        wake_due_locked();
    }
}

// Blocks the calling thread (lock held) until someone wakes it.
void wait_locked(ThreadRec *self)
{
    if (self->participant)
        k().running--;
    advance_if_idle_locked();
    while (!self->woken)
        pthread_cond_wait(&self->cond, &k().lock);
}

void thread_end(ThreadRec *t)
{
    {
        Locked guard;
        if (t->participant)
            k().running--;
        k().threads.erase(t->id);
        advance_if_idle_locked();
    }
    t_self = nullptr;
    delete t;
}

void *thread_main(void *arg)
{
    ThreadRec *t = static_cast<ThreadRec *>(arg);
    t_self = t;
    // The host keeps 15 characters of a thread's name.
    char short_name[16] = {};
    std::memcpy(short_name, t->name, sizeof short_name - 1);
    pthread_setname_np(pthread_self(), short_name);
    t->entry((u32)t->args.size(), t->args.empty() ? nullptr : t->args.data());
    thread_end(t);
    return nullptr;
}

}  // namespace

void kernel_reset(bool virtual_clock, u32 time_base)
{
    Locked guard;
    Kernel &kn = k();
    kn.virtual_clock.store(virtual_clock);
    kn.virtual_now.store(time_base);
    kn.real_origin.store(host_monotonic_us());
    kn.real_offset.store(time_base);
    // Sleepers of an earlier run have nothing to wait for any more.
    while (!kn.sleepers.empty()) {
        ThreadRec *t = kn.sleepers.begin()->second;
        kn.sleepers.erase(kn.sleepers.begin());
        wake_locked(t);
    }
    ThreadRec *self = self_locked();
    if (!self->participant) {
        self->participant = true;
        kn.running++;
    }
    kn.main_thread = self;
}

void kernel_release_main(void)
{
    Locked guard;
    ThreadRec *self = self_locked();
    if (self->participant) {
        self->participant = false;
        k().running--;
        advance_if_idle_locked();
    }
    if (k().main_thread == self)
        k().main_thread = nullptr;
}

u64 now_us(void)
{
    if (k().virtual_clock)
        return k().virtual_now.load();
    return host_monotonic_us() - k().real_origin + k().real_offset.load();
}

void sleep_until_us(u64 deadline)
{
    if (!k().virtual_clock) {
        u64 now = now_us();
        if (deadline <= now)
            return;
        u64 target = host_monotonic_us() + (deadline - now);
        timespec ts{(time_t)(target / 1000000u), (long)(target % 1000000u) * 1000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        return;
    }
    Locked guard;
    if (deadline <= k().virtual_now.load())
        return;
    ThreadRec *self = self_locked();
    self->woken = false;
    k().sleepers.insert({deadline, self});
    wait_locked(self);
}

bool on_main_thread(void)
{
    return t_self && t_self == k().main_thread;
}

void advance_time(u32 us)
{
    Locked guard;
    if (k().virtual_clock) {
        k().virtual_now.fetch_add(us);
        wake_due_locked();
    } else {
        k().real_offset.fetch_add(us);
    }
}

}  // namespace plat

using namespace plat;

int plat_thread_create(const char *name, PlatThreadEntry entry, int priority, int stack_size)
{
    if (!entry || stack_size < 0)
        return PLAT_ERR_ILLEGAL_ARG;
    ThreadRec *t = new ThreadRec;
    std::snprintf(t->name, sizeof t->name, "%s", name ? name : "");
    t->entry = entry;
    t->priority = priority;
    t->stack_size = stack_size;
    t->ours = true;
    Locked guard;
    t->id = k().next_thread_id++;
    k().threads[t->id] = t;
    return t->id;
}

int plat_thread_start(int id, u32 args, const void *argp)
{
    ThreadRec *t;
    {
        Locked guard;
        auto it = k().threads.find(id);
        if (it == k().threads.end() || !it->second->ours)
            return PLAT_ERR_UNKNOWN_THREAD;
        t = it->second;
        if (t->started)
            return PLAT_ERR_NOT_DORMANT;
        t->started = true;
        if (argp && args)
            t->args.assign(static_cast<const u8 *>(argp), static_cast<const u8 *>(argp) + args);
        // Counted from now on, so that the clock waits for its first steps.
        t->participant = true;
        k().running++;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t stack = (size_t)std::max(t->stack_size, PLAT_MIN_STACK);
    stack = (stack + 0xfff) & ~(size_t)0xfff;
    pthread_attr_setstacksize(&attr, stack);
    pthread_t handle;
    int rc = pthread_create(&handle, &attr, thread_main, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        Locked guard;
        t->started = false;
        t->participant = false;
        k().running--;
        advance_if_idle_locked();
        return PLAT_ERR_NO_MEMORY;
    }
    return 0;
}

void plat_thread_exit(int status)
{
    (void)status;
    ThreadRec *t = t_self;
    if (t && t->ours)
        thread_end(t);
    pthread_exit(nullptr);
}

int plat_thread_self(void)
{
    Locked guard;
    return self_locked()->id;
}

int plat_thread_priority(void)
{
    Locked guard;
    return self_locked()->priority;
}

int plat_sema_create(const char *name, int initial, int max)
{
    if (max < 1 || initial < 0 || initial > max)
        return PLAT_ERR_ILLEGAL_ARG;
    Sema *s = new Sema;
    std::snprintf(s->name, sizeof s->name, "%s", name ? name : "");
    s->count = initial;
    s->max = max;
    Locked guard;
    int id = k().next_sema_id++;
    k().semas[id] = s;
    return id;
}

int plat_sema_delete(int id)
{
    Locked guard;
    auto it = k().semas.find(id);
    if (it == k().semas.end())
        return PLAT_ERR_UNKNOWN_SEMA;
    Sema *s = it->second;
    k().semas.erase(it);
    for (SemaWaiter *w : s->queue) {
        w->result = PLAT_ERR_WAIT_DELETE;
        wake_locked(w->thread);
    }
    delete s;
    return 0;
}

int plat_sema_wait(int id, int count)
{
    Locked guard;
    auto it = k().semas.find(id);
    if (it == k().semas.end())
        return PLAT_ERR_UNKNOWN_SEMA;
    Sema *s = it->second;
    if (count < 1 || count > s->max)
        return PLAT_ERR_ILLEGAL_ARG;
    if (s->queue.empty() && s->count >= count) {
        s->count -= count;
        return 0;
    }
    ThreadRec *self = self_locked();
    SemaWaiter w{self, count, 0};
    self->woken = false;
    s->queue.push_back(&w);
    wait_locked(self);
    return w.result;
}

int plat_sema_signal(int id, int count)
{
    Locked guard;
    auto it = k().semas.find(id);
    if (it == k().semas.end())
        return PLAT_ERR_UNKNOWN_SEMA;
    Sema *s = it->second;
    if (count < 1)
        return PLAT_ERR_ILLEGAL_ARG;
    if (count > s->max - s->count)
        return PLAT_ERR_SEMA_OVERFLOW;
    s->count += count;
    while (!s->queue.empty() && s->queue.front()->need <= s->count) {
        SemaWaiter *w = s->queue.front();
        s->queue.pop_front();
        s->count -= w->need;
        wake_locked(w->thread);
    }
    return 0;
}

u32 plat_time_us(void)
{
    return (u32)now_us();
}

void plat_delay_us(u32 us)
{
    if (on_main_thread())
        service_main_thread(false);
    if (us == 0) {
        sched_yield();
        return;
    }
    if (!k().virtual_clock) {
        sleep_until_us(now_us() + us);
    } else {
        // Read the clock under the lock, so the delay counts from the same
        // instant the sleeper joins the queue.
        Locked guard;
        ThreadRec *self = self_locked();
        self->woken = false;
        k().sleepers.insert({k().virtual_now.load() + us, self});
        wait_locked(self);
    }
    if (on_main_thread())
        service_main_thread(false);
}

void plat_dcache_writeback_all(void) {}
