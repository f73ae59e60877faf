// Exit requests and power notifications, delivered to the callbacks on the
// thread that sleeps in plat_sleep_thread_cb; and the exit to the system.
//
// Notifications wake the callback thread through one of the layer's own
// semaphores, so that the virtual clock counts it as running from the
// moment a notification is posted. SIGINT and SIGTERM are exit requests
// like closing the window; the signal handler only counts the request and
// posts a POSIX semaphore (both safe inside a handler), and a watcher thread
// passes it on.

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/audio.h"
#include "platform/internal.h"
#include "platform/kernel.h"

namespace plat {
namespace {

constexpr int POWER_SLOTS = 16;

struct Events {
    int notify = 0;  // the layer's semaphore the callback thread waits on
    sem_t from_signal;
    // Registered from any thread, read by the callback thread (and the
    // callback by the signal handler): the argument is stored first.
    std::atomic<PlatExitCallback> exit_callback{nullptr};
    std::atomic<void *> exit_arg{nullptr};
    std::atomic<int> pending_exits{0};

    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // guards what follows
    PlatPowerCallback power_callback[POWER_SLOTS] = {};
    void *power_arg[POWER_SLOTS] = {};
    std::vector<u32> pending_power;

    // Notifications delivered so far.
    std::atomic<int> exit_count{0};
    std::atomic<int> power_count{0};

    Events()
    {
        notify = plat_sema_create("callbacks", 0, 1 << 30);
        sem_init(&from_signal, 0, 0);
    }
};

// Made once and never destroyed: the handler and the callback thread may
// run while the program exits. The handler and the watcher read the
// pointer; everyone else goes through ev().
std::atomic<Events *> g_events{nullptr};

Events &ev()
{
    static Events *events = [] {
        Events *made = new Events;
        g_events.store(made);
        return made;
    }();
    return *events;
}

void on_exit_signal(int sig)
{
    Events *e = g_events.load();
    if (!e || !e->exit_callback.load()) {
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    e->pending_exits.fetch_add(1);
    sem_post(&e->from_signal);
}

void *signal_watcher(void *)
{
    Events &e = *g_events.load();
    for (;;) {
        while (sem_wait(&e.from_signal) != 0) {
        }
        plat_sema_signal(e.notify, 1);
    }
}

void dispatch()
{
    Events &e = ev();
    for (int n = e.pending_exits.exchange(0); n > 0; n--) {
        PlatExitCallback callback = e.exit_callback.load();
        if (!callback)
            plat_exit_game();
        callback(++e.exit_count, e.exit_arg.load());
    }
    std::vector<u32> power;
    PlatPowerCallback callbacks[POWER_SLOTS];
    void *args[POWER_SLOTS];
    pthread_mutex_lock(&e.lock);
    power.swap(e.pending_power);
    for (int i = 0; i < POWER_SLOTS; i++) {
        callbacks[i] = e.power_callback[i];
        args[i] = e.power_arg[i];
    }
    pthread_mutex_unlock(&e.lock);
    for (u32 flags : power) {
        int count = ++e.power_count;
        for (int i = 0; i < POWER_SLOTS; i++)
            if (callbacks[i])
                callbacks[i](count, flags, args[i]);
    }
}

}  // namespace

void events_reset(void)
{
    static bool watching = false;
    Events &e = ev();
    if (!watching) {
        pthread_t watcher;
        pthread_create(&watcher, nullptr, signal_watcher, nullptr);
        pthread_detach(watcher);
        watching = true;
    }
    e.exit_callback.store(nullptr);
    e.pending_exits.store(0);
    e.exit_count.store(0);
    e.power_count.store(0);
    pthread_mutex_lock(&e.lock);
    for (int i = 0; i < POWER_SLOTS; i++)
        e.power_callback[i] = nullptr;
    e.pending_power.clear();
    pthread_mutex_unlock(&e.lock);

    struct sigaction action = {};
    action.sa_handler = on_exit_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void request_exit(void)
{
    Events &e = ev();
    if (!e.exit_callback.load())
        plat_exit_game();
    e.pending_exits.fetch_add(1);
    plat_sema_signal(e.notify, 1);
}

void post_power_event(u32 flags)
{
    Events &e = ev();
    pthread_mutex_lock(&e.lock);
    e.pending_power.push_back(flags);
    pthread_mutex_unlock(&e.lock);
    plat_sema_signal(e.notify, 1);
}

}  // namespace plat

using namespace plat;

int plat_exit_callback_register(PlatExitCallback callback, void *arg)
{
    Events &e = ev();
    e.exit_arg.store(arg);
    e.exit_callback.store(callback);
    return 0;
}

int plat_power_callback_register(int slot, PlatPowerCallback callback, void *arg)
{
    if (slot < 0 || slot >= POWER_SLOTS)
        return PLAT_ERR_ILLEGAL_ARG;
    Events &e = ev();
    pthread_mutex_lock(&e.lock);
    e.power_callback[slot] = callback;
    e.power_arg[slot] = arg;
    pthread_mutex_unlock(&e.lock);
    return 0;
}

void plat_sleep_thread_cb(void)
{
    Events &e = ev();
    for (;;) {
        plat_sema_wait(e.notify, 1);
        dispatch();
    }
}

void plat_exit_game(void)
{
    std::fflush(nullptr);
    if (on_main_thread()) {
        plat_audio_close();
        window_close();
        sdl_shutdown();
        std::exit(0);
    }
    // Another thread cannot take the window down under the main thread.
    _exit(0);
}

u32 plat_kernel_version(void)
{
    return 0x06060010;
}
