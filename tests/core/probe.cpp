// Link-time wrappers (ld --wrap) of the services the machine core calls.
// The symbols are the services' mangled C++ names; CMakeLists.txt lists the
// same names. A changed signature shows up as an undefined __real_ symbol.

#include "tests/core/probe.h"

#include "core/z80/z80.h"

namespace probe {

// One log shared by all wrappers, in call order, so a test can also check how calls to different
// services interleave.
std::vector<call> calls;
// Clearing this stops only the logging; substitutes and real services still run.
bool recording = true;
// An empty function lets the real service run; a set one replaces it. These are globals, so a
// substitute stays in force until it is replaced or reset() empties it.
std::function<int(int, int)> m68k_run;
std::function<u32(u32)> vdp_read;
std::function<int(int, int)> ym2612_write;
std::function<u8()> ym2612_read_status;
std::function<int(int)> z80cpu_exec;
std::function<int(int, int)> sound_render;
std::function<int(void *)> cd_save_state;
std::function<int(void *)> cd_load_state;

void reset()
{
    calls.clear();
    recording = true;
    m68k_run = nullptr;
    vdp_read = nullptr;
    ym2612_write = nullptr;
    ym2612_read_status = nullptr;
    z80cpu_exec = nullptr;
    sound_render = nullptr;
    cd_save_state = nullptr;
    cd_load_state = nullptr;
}

// Returns copies in call order, so indices count the calls of this one service and the result
// outlives a later calls.clear().
std::vector<call> of(const std::string &name)
{
    std::vector<call> out;
    for (const call &c : calls)
        if (c.name == name) out.push_back(c);
    return out;
}

// Counts logged calls only: those made while recording was off, or before the log was last
// cleared, are missing.
size_t count(const std::string &name)
{
    return of(name).size();
}

// Arguments a service lacks are logged as 0. The 64-bit fields hold both a u32 address without it
// turning negative and a negative int with its sign.
static void note(const char *name, s64 a = 0, s64 b = 0)
{
    if (recording) calls.push_back({name, a, b});
}

} // namespace probe

using probe::note;

extern "C" {

// The linker binds each __real_ name to the service's own definition. The suffix encodes the
// parameter types, j for unsigned int, i for int and v for none, but not the return type, so a
// change of return type alone still links and these declarations must be kept in step by hand.
u32 __real__Z8vdp_readj(u32);
void __real__Z9vdp_writejj(u32, u32);
void __real__Z16draw_frame_startv();
int __real__Z9draw_linei(int);
void __real__Z15fast_draw_framev();
void __real__Z13sn76496_writei(int);
int __real__Z12ym2612_writeii(int, int);
u8 __real__Z18ym2612_read_statusv();
void __real__Z20sound_timers_and_daci(int);
int __real__Z12sound_renderii(int, int);
void __real__Z18sound_clear_outputv();
int __real__Z11z80cpu_execP14z80cpu_contexti(z80cpu_context *, int);
void __real__Z14z80cpu_set_irqP14z80cpu_contextii(z80cpu_context *, int, int);
void __real__Z9z80_resetv();
int __real__Z8m68k_runii(int, int);
u32 __real__Z9mcd_read8j(u32);
void __real__Z10mcd_write8jj(u32, u32);
void __real__Z15KesuRunFrameMCDv();
int __real__Z15KesuCdSaveStatePv(void *);
int __real__Z15KesuCdLoadStatePv(void *);
int __real__Z12KesuResetMCDi(int);

// Logs first, then forwards, so an entry precedes those of any wrapped calls made while the
// service runs. The linker redirects only references that are undefined in their object file; a
// call from within the file that defines the service can bypass the wrapper.
u32 __wrap__Z8vdp_readj(u32 a)
{
    note("vdp_read", a);
    return probe::vdp_read ? probe::vdp_read(a) : __real__Z8vdp_readj(a);
}
// There is no substitute for this one: the real service runs after each logged call, with its
// usual side effects.
void __wrap__Z9vdp_writejj(u32 a, u32 v)
{
    note("vdp_write", a, v);
    __real__Z9vdp_writejj(a, v);
}
void __wrap__Z16draw_frame_startv()
{
    note("draw_frame_start");
    __real__Z16draw_frame_startv();
}
int __wrap__Z9draw_linei(int line)
{
    note("draw_line", line);
    return __real__Z9draw_linei(line);
}
void __wrap__Z15fast_draw_framev()
{
    note("fast_draw_frame");
    __real__Z15fast_draw_framev();
}
void __wrap__Z13sn76496_writei(int v)
{
    note("sn76496_write", v);
    __real__Z13sn76496_writei(v);
}
// The caller sees the substitute's result as the chip's own, so a test can steer what follows: the
// memory map test returns 1 and then expects sound_split_flags to be 1.
int __wrap__Z12ym2612_writeii(int port, int v)
{
    note("ym2612_write", port, v);
    return probe::ym2612_write ? probe::ym2612_write(port, v) : __real__Z12ym2612_writeii(port, v);
}
u8 __wrap__Z18ym2612_read_statusv()
{
    note("ym2612_read_status");
    return probe::ym2612_read_status ? probe::ym2612_read_status() : __real__Z18ym2612_read_statusv();
}
void __wrap__Z20sound_timers_and_daci(int line)
{
    note("sound_timers_and_dac", line);
    __real__Z20sound_timers_and_daci(line);
}
int __wrap__Z12sound_renderii(int offset, int count)
{
    note("sound_render", offset, count);
    return probe::sound_render ? probe::sound_render(offset, count) : __real__Z12sound_renderii(offset, count);
}
void __wrap__Z18sound_clear_outputv()
{
    note("sound_clear_output");
    __real__Z18sound_clear_outputv();
}
// The context is neither logged nor handed to the substitute, which gets just the cycle count and
// must return the int the caller expects from the real function.
int __wrap__Z11z80cpu_execP14z80cpu_contexti(z80cpu_context *ctx, int cycles)
{
    note("z80cpu_exec", cycles);
    return probe::z80cpu_exec ? probe::z80cpu_exec(cycles)
                              : __real__Z11z80cpu_execP14z80cpu_contexti(ctx, cycles);
}
// Here a holds the line and b the state; the context is left out of the log.
void __wrap__Z14z80cpu_set_irqP14z80cpu_contextii(z80cpu_context *ctx, int line, int state)
{
    note("z80cpu_set_irq", line, state);
    __real__Z14z80cpu_set_irqP14z80cpu_contextii(ctx, line, state);
}
void __wrap__Z9z80_resetv()
{
    note("z80_reset");
    __real__Z9z80_resetv();
}
// The probe:: qualifier matters, since a plain m68k_run would name the global function, whose
// references are redirected to this wrapper.
int __wrap__Z8m68k_runii(int cycles, int mode)
{
    note("m68k_run", cycles, mode);
    return probe::m68k_run ? probe::m68k_run(cycles, mode) : __real__Z8m68k_runii(cycles, mode);
}
u32 __wrap__Z9mcd_read8j(u32 a)
{
    note("mcd_read8", a);
    return __real__Z9mcd_read8j(a);
}
void __wrap__Z10mcd_write8jj(u32 a, u32 v)
{
    note("mcd_write8", a, v);
    __real__Z10mcd_write8jj(a, v);
}
void __wrap__Z15KesuRunFrameMCDv()
{
    note("KesuRunFrameMCD");
    __real__Z15KesuRunFrameMCDv();
}
// The file pointer goes to the substitute or the real function but not into the log, where both
// arguments read 0.
int __wrap__Z15KesuCdSaveStatePv(void *file)
{
    note("KesuCdSaveState");
    return probe::cd_save_state ? probe::cd_save_state(file) : __real__Z15KesuCdSaveStatePv(file);
}
int __wrap__Z15KesuCdLoadStatePv(void *file)
{
    note("KesuCdLoadState");
    return probe::cd_load_state ? probe::cd_load_state(file) : __real__Z15KesuCdLoadStatePv(file);
}
// The hard flag is logged as a, and the real reset's result is passed back unchanged.
int __wrap__Z12KesuResetMCDi(int hard)
{
    note("KesuResetMCD", hard);
    return __real__Z12KesuResetMCDi(hard);
}

} // extern "C"
