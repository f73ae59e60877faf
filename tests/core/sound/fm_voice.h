#pragma once
// Programming FM voices the way a sound driver does, register by register.

#include <cmath>

#include "sound_fixture.h"

struct fm_voice {
    int fnum = 0x400, block = 4;
    int mul[4] = {1, 1, 1, 1};       // operators 1-4
    int tl[4] = {127, 127, 127, 0};  // operators 1-4; only operator 4 heard
    int ar = 31, dr = 0, sr = 0, rr = 15, sl = 0, ks = 0;
    int algorithm = 7, feedback = 0;
    int pan = 0xc0, ams = 0, pms = 0;
    int am_on = 0;                   // operators (bit 0 = operator 1) that take AM
};

// Register offset of operator n (1-4) within a channel's group.
inline int op_offset(int op) { return (const int[]){0, 8, 4, 12}[op - 1]; }

// Channel c (0-5): part and index within the part.
inline int channel_base(int c) { return (c >= 3 ? 0x100 : 0) | (c % 3); }

inline void fm_program(int c, const fm_voice &v)
{
    const int base = channel_base(c);
    sound_machine::fm(base | 0xb0, v.algorithm | v.feedback << 3);
    for (int op = 1; op <= 4; op++) {
        int r = base | op_offset(op);
        sound_machine::fm(r | 0x30, v.mul[op - 1]);
        sound_machine::fm(r | 0x40, v.tl[op - 1]);
        sound_machine::fm(r | 0x50, v.ks << 6 | v.ar);
        sound_machine::fm(r | 0x60, (v.am_on >> (op - 1) & 1) << 7 | v.dr);
        sound_machine::fm(r | 0x70, v.sr);
        sound_machine::fm(r | 0x80, v.sl << 4 | v.rr);
    }
    sound_machine::fm(base | 0xa4, v.block << 3 | v.fnum >> 8);
    sound_machine::fm(base | 0xa0, v.fnum & 0xff);
    sound_machine::fm(base | 0xb4, v.pan | v.ams << 4 | v.pms);
}

// Key on (ops: bit 0 = operator 1 ... bit 3 = operator 4) or off channel c.
inline void fm_key(int c, int ops)
{
    sound_machine::fm(0x28, ops << 4 | (c >= 3 ? 4 : 0) | (c % 3));
}

// The chip's pitch: fnum x 2^block x multiple x clock / (144 x 2^21), a
// multiple of 0 counting as one half.
inline double fm_frequency(int fnum, int block, int mul, bool pal = false)
{
    double clock = pal ? FM_CLOCK_PAL : FM_CLOCK_NTSC;
    return fnum * std::ldexp(1.0, block) * (mul ? mul : 0.5) * clock / (144.0 * 2097152.0);
}
