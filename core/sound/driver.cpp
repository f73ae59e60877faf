// The sound driver: output-rate set-up, the per-scanline FM timers and DAC,
// the frame's render in one or two parts, and the saturating mixers.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/cd/mcd.h"
#include "core/frontend.h"
#include "core/kesu.h"
#include "core/sound/sn76496.h"
#include "core/sound/sound.h"
#include "core/sound/ym2612.h"

int KesuSoundRate = 22050;
int KesuSoundLen;
s16 *KesuSoundOut;
s32 sound_mix_buffer[SOUND_MIX_ENTRIES];
void (*sound_mix_out)(s16 *out, const s32 *mix, int count) = mix_32_to_16_mono;

// The per-frame fraction of a sample in 1/65536, and its accumulator.
static int sound_frac_step;
static int sound_frac_acc;
// For each scanline, where its DAC sample goes: the first output sample
// index in bits 4-15, the number of samples in bits 0-3.
static u16 sound_dac_table[312];

namespace {

constexpr int LINES_NTSC = 262, LINES_PAL = 312;
constexpr int SPLIT_LINE_NTSC = 93, SPLIT_LINE_PAL = 68;
constexpr int LAST_RENDERED_LINE = 224; // the frame's sound is rendered at this line

bool supported_rate(int rate) { return rate == 11025 || rate == 22050 || rate == 44100; }

// A frame's samples are those of lines 225 to the last line of the previous
// frame followed by lines 0 to 224 of this one; the table is filled in that
// order.
void build_dac_table(void)
{
    const int lines = Kesu.m.pal ? LINES_PAL : LINES_NTSC;
    const int split = Kesu.m.pal ? SPLIT_LINE_PAL : SPLIT_LINE_NTSC;
    const int len = KesuSoundLen;
    auto next_line = [lines](int line) { return line + 1 == lines ? 0 : line + 1; };
    auto entry = [](int pos, int count) { return u16(pos << 4 | count); };

    if (len > lines) {
        int pos = 0, e = len;
        for (int line = LAST_RENDERED_LINE + 1;; line = next_line(line)) {
            if (line == LAST_RENDERED_LINE) {
                int rest = pos < len ? len - pos : 0;
                sound_dac_table[line] = entry(pos, rest + (sound_frac_step != 0));
                break;
            }
            int count = 0;
            if (e >= 0) {
                count = e / lines + 1;
                e -= count * lines;
            }
            // Lines after the split line start in the frame's second part.
            if (line == split)
                while (pos + count < len / 2) count++, e -= lines;
            sound_dac_table[line] = entry(pos, count);
            pos += count;
            e += len;
        }
    } else {
        // Fewer samples than lines: one sample on some lines, none on others.
        sound_dac_table[LAST_RENDERED_LINE + 1] = entry(0, 1);
        int slot = 0, e = -len;
        for (int line = next_line(LAST_RENDERED_LINE + 1);; line = next_line(line)) {
            if (e < 0) {
                slot++;
                sound_dac_table[line] = entry(slot, 1);
                e += lines - len;
            } else {
                sound_dac_table[line] = entry(slot, 0);
                e -= len;
            }
            if (line == LAST_RENDERED_LINE) break;
        }
    }
}

// 64 counter units are one scanline; a period shorter than that overflows
// several times in one line.
void step_timer(s32 &counter, s32 period, int run_bit, int flag_bit, u8 status_bit)
{
    ym2612_state &chip = ym2612_chip;
    if (!(chip.mode & run_bit)) return;
    counter += 64;
    if (counter < period) return;
    counter %= period;
    if (chip.mode & flag_bit) chip.status |= status_bit;
}

inline s16 saturate(s32 v) { return s16(std::clamp(v, -32768, 32767)); }

} // namespace

void KesuSoundRerate(int keep_state)
{
    const bool pal = Kesu.m.pal;
    const int fps = pal ? 50 : 60;
    const bool mcd = KesuHwFlags & KHW_MCD;

    // Any other rate would overrun the mix buffer or the DAC table. Mono and
    // stereo are both kept, in Sega CD mode too: every mixer, CD audio's
    // included, follows KOPT_STEREO.
    if (!supported_rate(KesuSoundRate)) KesuSoundRate = 22050;

    u8 scratch[sizeof(ym2612_regs.regs)];
    static_assert(sizeof scratch >= sizeof(sn76496_state));
    if (keep_state) {
        std::memcpy(scratch, ym2612_regs.regs, sizeof ym2612_regs.regs);
        if (mcd) mcd_cdda_keep_position();
    }
    ym2612_init(pal ? FM_CLOCK_PAL : FM_CLOCK_NTSC, KesuSoundRate);
    if (keep_state) {
        std::memcpy(ym2612_regs.regs, scratch, sizeof ym2612_regs.regs);
        ym2612_restore_regs();
        if (mcd) mcd_cdda_resume();
        std::memcpy(scratch, &sn76496_chip.state, sizeof(sn76496_state));
    }
    sn76496_init(pal ? PSG_CLOCK_PAL : PSG_CLOCK_NTSC, KesuSoundRate);
    if (keep_state) std::memcpy(&sn76496_chip.state, scratch, sizeof(sn76496_state));

    sound_frac_acc = 0;
    KesuSoundLen = KesuSoundRate / fps;
    sound_frac_step = ((KesuSoundRate - fps * KesuSoundLen) << 16) / fps;
    build_dac_table();
    if (mcd) pcm_set_rate(KesuSoundRate);

    std::memset(sound_mix_buffer, 0, sizeof sound_mix_buffer);
    if (KesuSoundOut) sound_clear_output();
    sound_mix_out = (KesuOptions & KOPT_STEREO) ? mix_32_to_16_stereo : mix_32_to_16_mono;
}

void sound_reset(void)
{
    std::memset(&ym2612_regs, 0, sizeof ym2612_regs);
    z80_run_start_cycle = 0;
    z80_busreq_cycle = 0;
    KesuSoundRerate(0);
}

void sound_timers_and_dac(int line)
{
    ym2612_state &chip = ym2612_chip;
    step_timer(chip.timer_a_count, chip.timer_a_period, 0x01, 0x04, 0x01);
    step_timer(chip.timer_b_count, chip.timer_b_period, 0x02, 0x08, 0x02);

    if (!KesuSoundOut || !(KesuOptions & KOPT_EMU_FM) || !ym2612_dac_enable) return;
    if (line < 0 || line >= int(std::size(sound_dac_table))) return;
    const u16 entry = sound_dac_table[line];
    const int count = std::min(entry & 15, 3);
    if (!count) return;
    // Stored, not added; in stereo the left slots (the mixer copies them).
    const int stride = (KesuOptions & KOPT_STEREO) ? 2 : 1;
    s16 *out = KesuSoundOut + (entry >> 4) * stride;
    const s16 v = s16(ym2612_dac_value);
    for (int i = 0; i < count; i++) out[i * stride] = v;
}

int sound_render(int offset, int count)
{
    if (!KesuSoundOut) return 0;
    const int stereo = (KesuOptions & KOPT_STEREO) ? 1 : 0;
    const bool mcd = KesuHwFlags & KHW_MCD;

    // A frame's extra sample is always taken by its first part.
    if (offset == 0) {
        sound_frac_acc += sound_frac_step;
        if (sound_frac_acc >= 0x10000) {
            sound_frac_acc -= 0x10000;
            count++;
        }
    }

    s16 *out = KesuSoundOut + (offset << stereo);
    // Each call uses the mix buffer from offset on only as scratch, so the
    // two parts of a frame may overlap in it.
    s32 *mix = sound_mix_buffer + offset;

    if (KesuOptions & KOPT_EMU_PSG) sn76496_update(out, count, stereo);
    if (KesuOptions & KOPT_EMU_FM) ym2612_update(mix, count, stereo, 1);
    else std::memset(mix, 0, sizeof(s32) * size_t(count << stereo));
    if (mcd && (KesuOptions & KOPT_MCD_PCM) && mcd_pcm_sounding()) pcm_update(mix, count, stereo);
    if (mcd && (KesuOptions & KOPT_MCD_CDDA) && mcd_cdda_playing()) mp3_update(mix, count);

    sound_mix_out(out, mix, count);
    return count;
}

void sound_clear_output(void)
{
    if (!KesuSoundOut) return;
    const int n = KesuSoundLen + (sound_frac_step != 0);
    const int stereo = (KesuOptions & KOPT_STEREO) ? 1 : 0;
    std::memset(KesuSoundOut, 0, sizeof(s16) * size_t(n << stereo));
}

void mix_32_to_16_mono(s16 *out, const s32 *mix, int count)
{
    for (int i = 0; i < count; i++) out[i] = saturate(out[i] + mix[i]);
}

void mix_32_to_16_stereo(s16 *out, const s32 *mix, int count)
{
    // The PSG and the DAC are mono: their left slot reaches both channels.
    for (int i = 0; i < count; i++) {
        const s32 v = out[2 * i];
        out[2 * i] = saturate(v + mix[2 * i]);
        out[2 * i + 1] = saturate(v + mix[2 * i + 1]);
    }
}

namespace {

template <int Step, bool Stereo> void cdda_add(s32 *mix, const s16 *pcm, int frames)
{
    for (int j = 0; j < frames; j++) {
        const s32 left = pcm[2 * Step * j], right = pcm[2 * Step * j + 1];
        if (Stereo) {
            mix[2 * j] += left >> 1;
            mix[2 * j + 1] += right >> 1;
        } else {
            mix[j] += (left + right) >> 2;
        }
    }
}

template <bool Stereo> void cdda_add_at_rate(s32 *mix, const s16 *pcm, int frames)
{
    switch (cdda_source_step()) {
    case 4: cdda_add<4, Stereo>(mix, pcm, frames); break;
    case 2: cdda_add<2, Stereo>(mix, pcm, frames); break;
    default: cdda_add<1, Stereo>(mix, pcm, frames); break;
    }
}

} // namespace

int cdda_source_step(void) { return KesuSoundRate == 22050 ? 2 : KesuSoundRate == 11025 ? 4 : 1; }

int cdda_mix(s32 *mix, const s16 *pcm, int frames)
{
    if (frames <= 0) return 0;
    if (KesuOptions & KOPT_STEREO) {
        cdda_add_at_rate<true>(mix, pcm, frames);
        return 2 * frames;
    }
    cdda_add_at_rate<false>(mix, pcm, frames);
    return frames;
}
