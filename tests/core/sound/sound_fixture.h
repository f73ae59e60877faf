#pragma once
// A small stand-in for the machine around the sound chips: it owns one output
// block, collects what the frame hands to KesuWriteSound, and runs the sound
// side of the per-line frame exactly as the frame scheduler does.

#include <functional>
#include <vector>

#include "core/kesu.h"
#include "core/sound/sound.h"

struct sound_machine {
    static constexpr int split_line_ntsc = 93, split_line_pal = 68;

    std::vector<s16> block = std::vector<s16>(2 * 883 + 16);
    std::vector<s16> samples; // every frame's output, interleaved in stereo
    std::vector<int> frame_lengths;

    static sound_machine *current;

    // rate, mono or stereo, region, and which chips are emulated.
    void start(int rate, bool stereo = false, bool pal = false,
               u32 chips = KOPT_EMU_FM | KOPT_EMU_PSG)
    {
        current = this;
        KesuHwFlags = 0;
        KesuOptions = chips | (stereo ? KOPT_STEREO : 0);
        Kesu.m.pal = pal;
        KesuSoundRate = rate;
        KesuSoundOut = block.data();
        KesuWriteSound = collect;
        sound_split_flags = 0;
        sound_samples_done = 0;
        sound_reset();
        forget();
    }

    // Drops what was collected so far.
    void forget()
    {
        samples.clear();
        frame_lengths.clear();
    }

    bool stereo() const { return KesuOptions & KOPT_STEREO; }
    int lines() const { return Kesu.m.pal ? 312 : 262; }

    // A register of part 1 (0x000-0x0ff) or part 2 (0x100-0x1ff), as a CPU
    // writes it: the FM-write flag is kept like the memory handlers keep it.
    static int fm(int reg, int value)
    {
        int port = (reg & 0x100) ? 2 : 0;
        ym2612_write(port, reg & 0xff);
        int r = ym2612_write(port + 1, value);
        if (r & 1) sound_split_flags |= 1;
        return r;
    }
    static void psg(int byte) { sn76496_write(byte); }

    // One frame; before_line(l), when given, runs at the start of line l.
    void run_frame(const std::function<void(int)> &before_line = {})
    {
        const int split = Kesu.m.pal ? split_line_pal : split_line_ntsc;
        for (int l = 0; l < lines(); l++) {
            if (before_line) before_line(l);
            if (KesuOptions & KOPT_EMU_FM) sound_timers_and_dac(l);
            if (!KesuSoundOut) continue;
            if (l == 32) sound_split_flags &= ~1u;
            if (l == split && (sound_split_flags & 3)) {
                sound_split_flags = (sound_split_flags | 2) & ~1u;
                sound_samples_done = sound_render(0, KesuSoundLen / 2);
            }
            if (l == 224) {
                if (sound_split_flags & 2)
                    sound_samples_done +=
                        sound_render(sound_samples_done, KesuSoundLen - KesuSoundLen / 2);
                else
                    sound_samples_done = sound_render(0, KesuSoundLen);
                sound_split_flags = (sound_split_flags & ~2u) | ((sound_split_flags & 1) << 1);
                if (KesuWriteSound) KesuWriteSound(sound_samples_done);
                sound_clear_output();
            }
        }
    }

    void run_frames(int n, const std::function<void(int)> &before_line = {})
    {
        for (int i = 0; i < n; i++) run_frame(before_line);
    }

    // Runs frames until at least `count` samples (per channel) were made.
    void run_samples(size_t count)
    {
        size_t per = stereo() ? 2 : 1;
        while (samples.size() < count * per) run_frame();
    }

    // One channel of the collected output (0 left, 1 right; mono: 0).
    std::vector<double> channel(int which = 0, size_t from = 0) const
    {
        std::vector<double> x;
        size_t per = stereo() ? 2 : 1;
        for (size_t i = from * per + which; i < samples.size(); i += per) x.push_back(samples[i]);
        return x;
    }

    static void collect(int count)
    {
        sound_machine &m = *current;
        m.frame_lengths.push_back(count);
        size_t per = m.stereo() ? 2 : 1;
        m.samples.insert(m.samples.end(), KesuSoundOut, KesuSoundOut + count * per);
    }
};
