#pragma once
// The core's log lines: log_printf with the frame and the scanline in front.

#include "core/frontend.h"
#include "core/kesu.h"

#define core_log(fmt, ...) \
    log_printf("%05i:%03i: " fmt, int(Kesu.m.frame_counter), int(Kesu.m.scanline) __VA_OPT__(, ) __VA_ARGS__)
