// CPU and bus clock, battery and the real-time clock.

#include <time.h>

#include <atomic>

#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/kernel.h"
#include "platform/power.h"

namespace plat {
namespace {

// Each value is atomic on its own, so the getters and setters need no lock; the group is not
// updated as one unit.
struct Power {
    std::atomic<int> cpu_mhz{222}, bus_mhz{111};
    std::atomic<int> battery_percent{100}, battery_minutes{300}, online{1};
};

Power g_power;

// The host has no battery when percent < 0.
constexpr int NO_BATTERY = (int)0x802b0100;

// The values held in g_power also answer in windowed mode for as long as no window is open.
void battery(int *percent, int *minutes, int *online)
{
    if (settings().headless || !window_is_open()) {
        *percent = g_power.battery_percent.load();
        *minutes = g_power.battery_minutes.load();
        *online = g_power.online.load();
    } else {
        window_battery(percent, minutes, online);
    }
}

}  // namespace

// Repeats the initial values of Power, so that a second start does not inherit the clocks or
// battery of the run before.
void power_reset(void)
{
    g_power.cpu_mhz.store(222);
    g_power.bus_mhz.store(111);
    plat_headless_set_battery(100, 300, 1);
}

}  // namespace plat

using namespace plat;

// All three values are checked before any is stored, so a refused call such as bus 167 leaves both
// clocks as they were. The memory clock is checked but not kept.
int plat_power_set_clock(int cpu_mhz, int ram_mhz, int bus_mhz)
{
    if (cpu_mhz < 1 || cpu_mhz > 333 || ram_mhz < 1 || ram_mhz > 333 || bus_mhz < 1 || bus_mhz > 166)
        return PLAT_ERR_ILLEGAL_ARG;
    g_power.cpu_mhz.store(cpu_mhz);
    g_power.bus_mhz.store(bus_mhz);
    return 0;
}

int plat_power_get_cpu_clock(void)
{
    return g_power.cpu_mhz.load();
}

int plat_power_get_bus_clock(void)
{
    return g_power.bus_mhz.load();
}

int plat_power_battery_percent(void)
{
    int percent, minutes, online;
    battery(&percent, &minutes, &online);
    return percent < 0 ? NO_BATTERY : percent;
}

int plat_power_battery_minutes(void)
{
    int percent, minutes, online;
    battery(&percent, &minutes, &online);
    // The time can be unknown while the charge is known: window_battery then gives -1 minutes, and
    // this call returns the error although the percentage still answers.
    return percent < 0 || minutes < 0 ? NO_BATTERY : minutes;
}

int plat_power_is_online(void)
{
    int percent, minutes, online;
    battery(&percent, &minutes, &online);
    return online;
}

void plat_headless_set_battery(int percent, int minutes, int online)
{
    g_power.battery_percent.store(percent);
    g_power.battery_minutes.store(minutes);
    g_power.online.store(online ? 1 : 0);
}

int plat_rtc_local_time(PlatDateTime *out)
{
    u64 now = now_us();
    time_t seconds;
    u32 micro;
    tm t;
    if (settings().virtual_clock) {
        // A fixed day, so that runs on the virtual clock repeat exactly.
        u64 run = now - settings().time_base;
        // The constant is 2000-01-01 00:00:00 UTC. After a run of 61500000 microseconds this gives
        // 00:01:01 with 500000 left over. Subtracting the time base keeps the date independent of
        // the chosen start value, and gmtime_r keeps the host's time zone out of it.
        seconds = (time_t)(946684800 + run / 1000000);
        micro = (u32)(run % 1000000);
        gmtime_r(&seconds, &t);
    } else {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        seconds = ts.tv_sec;
        micro = (u32)(ts.tv_nsec / 1000);
        localtime_r(&seconds, &t);
    }
    // The C library counts years from 1900 and months from 0, so 100 and 0 become year 2000, month
    // 1.
    out->year = (u16)(t.tm_year + 1900);
    out->month = (u16)(t.tm_mon + 1);
    out->day = (u16)t.tm_mday;
    out->hour = (u16)t.tm_hour;
    out->minute = (u16)t.tm_min;
    out->second = (u16)t.tm_sec;
    out->microsecond = micro;
    return 0;
}
