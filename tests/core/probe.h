#pragma once
// Observing the services the machine core calls. The core test executable is
// linked with --wrap for each of them (see CMakeLists.txt): every call is
// recorded, and a test may replace a service with a fake. Without a fake the
// call goes on to the real service (or its least form), so the probe changes
// nothing for tests that do not use it.

#include <functional>
#include <string>
#include <vector>

#include "core/types.h"

namespace probe {

struct call {
    std::string name;
    s64 a = 0, b = 0;
};

extern std::vector<call> calls;
extern bool recording;

// Fakes; empty means the real service runs.
extern std::function<int(int cycles, int mode)> m68k_run;
extern std::function<u32(u32 a)> vdp_read;
extern std::function<int(int port, int value)> ym2612_write;
extern std::function<u8()> ym2612_read_status;
extern std::function<int(int cycles)> z80cpu_exec;
extern std::function<int(int offset, int count)> sound_render;
extern std::function<int(void *file)> cd_save_state;
extern std::function<int(void *file)> cd_load_state;

// Clears the record and every fake; recording on.
void reset();
// The recorded calls of one service, in order.
std::vector<call> of(const std::string &name);
size_t count(const std::string &name);

} // namespace probe
