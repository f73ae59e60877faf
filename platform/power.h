#pragma once
// Power and clock: the CPU and bus clock, the battery, the real-time clock.

#include "core/types.h"

// Sets the CPU, memory and bus clock in MHz (CPU 1-333, bus at most 166);
// the stand-in only keeps the values. 0, or PLAT_ERR_ILLEGAL_ARG.
int plat_power_set_clock(int cpu_mhz, int ram_mhz, int bus_mhz);
int plat_power_get_cpu_clock(void);  // MHz, 222 at start
int plat_power_get_bus_clock(void);  // MHz, 111 at start

// Battery charge in percent and time left in minutes, or a negative error
// when the machine has no battery; whether external power is connected.
// Windowed mode asks the host; headless mode answers what
// plat_headless_set_battery set (100 %, 300 minutes, external power).
int plat_power_battery_percent(void);
int plat_power_battery_minutes(void);
int plat_power_is_online(void);

struct PlatDateTime {
    u16 year, month, day;  // month 1-12, day 1-31
    u16 hour, minute, second;
    u32 microsecond;
};
// Local time: the host's, or with the virtual clock 2000-01-01 00:00:00
// plus the time the clock has run. 0.
int plat_rtc_local_time(PlatDateTime *out);
