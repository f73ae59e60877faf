// The Sega CD drive: its commands and status reports, the positions on the
// disc and the track table's conversions, the drive interface's reset and the
// unloading of a disc. The disc images, the tick and the audio tracks are in
// disc.cpp.

#include "core/cd/cdd.h"

#include <algorithm>
#include <cstring>

#include "core/frontend.h"
#include "core/kesu.h"

int cdd_disc_present;

namespace {

constexpr int REPORT_TRACK_100 = 0x0a02; // a head past the last track, nibbles A, 2

// Table entries that hold tracks: entry 0 up to the lead-out entry, which
// always lies inside the table whatever a savestate put into the count.
int track_count(const mcd_state *st) { return std::clamp<s32>(st->track_count, -1, MCD_TOC_SIZE - 1); }

int msf_value(const u8 *msf) { return msf[0] * 4500 + msf[1] * 75 + msf[2]; }
int entry_value(const cd_track &t) { return t.m * 4500 + t.s * 75 + t.f; }

// A number in a report: two decimal digits, one per nibble.
u16 number(u32 x) { return x < 100 ? u16((x / 10) << 8 | x % 10) : 0x0909; }
u16 track_number(u32 track) { return track == 100 ? REPORT_TRACK_100 : number(track); }

void set_report(mcd_state *st, u32 w0, u32 w1, u32 w2, u32 w3, u8 tail = 0)
{
    st->cdd.status[0] = u16(w0);
    st->cdd.status[1] = u16(w1);
    st->cdd.status[2] = u16(w2);
    st->cdd.status[3] = u16(w3);
    st->cdd.tail = tail;
}

void stop_reading(mcd_state *st) { st->scd.flags &= ~SCD_READING; }
void start_reading(mcd_state *st) { st->scd.flags |= SCD_READING; }


// The commanded disc time, from the BCD digit pairs of 0x44-0x49.
void commanded_time(const mcd_state *st, u8 msf[3])
{
    const u8 *r = st->s68k_regs;
    for (int i = 0; i < 3; i++) msf[i] = u8((r[0x44 + 2 * i] & 15) * 10 + (r[0x45 + 2 * i] & 15));
}

// The answer while the tray is open: only the tray-open report.
bool tray_open_report(mcd_state *st)
{
    if (st->scd.status != CDD_ST_TRAY_OPEN) return false;
    set_report(st, CDD_ST_TRAY_OPEN, 0, 0, 0);
    st->scd.report_pending = 1;
    return true;
}

// The answer of a motion command without a disc.
bool no_disc_report(mcd_state *st)
{
    if (cdd_disc_present) return false;
    st->scd.status = CDD_ST_NODISC;
    set_report(st, 0, 0, 0, 0);
    st->scd.report_pending = 1;
    return true;
}

bool motion_refused(mcd_state *st) { return tray_open_report(st) || no_disc_report(st); }

// Status command: the last report again, its status nibble refreshed after
// a seek (2), a resume (7) or a tray open (0xe).
void repeat_report(mcd_state *st)
{
    const u16 w0 = st->cdd.status[0];
    const int shown = (w0 >> 8) & 15;
    if (shown == 2 || shown == 7 || shown == 0xe) st->cdd.status[0] = u16((st->scd.status & ~0xffu) | (w0 & 0xff));
    st->scd.report_pending = 1;
}

// Play and resume from the head's position: the data track or an audio track.
void start_play(mcd_state *st)
{
    const bool data = st->scd.track == 1;
    set_data_track_bit(st, data);
    if (!data) cdd_play_audio();
    set_report(st, 0x102, track_number(st->scd.track), 0, 0);
    start_reading(st);
}

void query(mcd_state *st, u32 q)
{
    if (tray_open_report(st)) return;
    if (!cdd_disc_present) st->scd.status = CDD_ST_NODISC;
    const u16 w0 = u16(q | st->scd.status);
    u8 msf[3];
    switch (q) {
    case 0:
        cdd_lba_to_msf(st->scd.lba, msf);
        set_report(st, w0, number(msf[0]), number(msf[1]), number(msf[2]));
        break;
    case 1: {
        const s64 r = s64(st->scd.lba) - cdd_track_start(cdd_lba_to_track(st->scd.lba));
        cdd_lba_to_msf(int(std::clamp<s64>(r - 150, -151, 0x7fffffff)), msf);
        set_report(st, w0, number(msf[0]), number(msf[1]), number(msf[2]));
        break;
    }
    case 2:
        st->scd.track = u32(cdd_lba_to_track(st->scd.lba));
        set_report(st, w0, track_number(st->scd.track), 0, 0);
        break;
    case 3: {
        const int end = std::max(track_count(st), 0);
        const cd_track &t = st->toc[end];
        set_report(st, w0, number(t.m), number(t.s), number(t.f));
        break;
    }
    case 4:
        set_report(st, w0, 1, number(u32(std::max(st->track_count, 0))), 0);
        break;
    default: { // 5: the start of track n
        const u8 *r = st->s68k_regs;
        int n = (r[0x46] & 15) * 10 + (r[0x47] & 15);
        const int count = track_count(st);
        if (n > count) n = count;
        if (n <= 0) n = 1;
        const cd_track &t = st->toc[n - 1];
        u16 w3 = number(t.f);
        if (n == 1) w3 += 0x800; // the data-track flag on the frame tens nibble
        set_report(st, w0, number(t.m), number(t.s), w3, u8(n % 10));
        break;
    }
    }
}

}  // namespace

void set_data_track_bit(mcd_state *st, bool on)
{
    if (on) st->s68k_regs[0x36] |= 1;
    else st->s68k_regs[0x36] &= ~1;
}

// ---------------------------------------------------------------------------
// Positions.

int cdd_msf_to_lba(const u8 msf[3]) { return msf_value(msf) - 150; }

void cdd_lba_to_msf(int lba, u8 msf[3])
{
    if (lba < -150) {
        msf[0] = msf[1] = msf[2] = 0;
        return;
    }
    const u32 v = u32(lba) + 150;
    msf[0] = u8(v / 4500);
    msf[1] = u8((v / 75) % 60);
    msf[2] = u8(v % 75);
}

int cdd_msf_to_track(const u8 msf[3])
{
    const mcd_state *st = mcd();
    if (!st) return 1;
    const int count = track_count(st);
    if (count < 0) return 1;
    const int t = msf_value(msf);
    if (t < entry_value(st->toc[0])) return 1;
    for (int i = 1; i <= count; i++)
        if (entry_value(st->toc[i]) > t) return i;
    return 100;
}

int cdd_lba_to_track(int lba)
{
    u8 msf[3];
    cdd_lba_to_msf(lba, msf);
    return cdd_msf_to_track(msf);
}

int cdd_track_start(int track)
{
    const mcd_state *st = mcd();
    if (!st) return 0;
    const int count = track_count(st);
    const int i = track <= 0 ? 0 : track > count ? count - 1 : track - 1;
    // An empty table has no entry before the lead-out to start from.
    if (i < 0) return 0;
    const cd_track &t = st->toc[i];
    return entry_value(t) - 150;
}

// ---------------------------------------------------------------------------
// Reports and commands.

u32 cdd_status_word(int reg, u32 w)
{
    mcd_state *st = mcd();
    if (st) {
        st->s68k_regs[reg] = u8(w >> 8);
        st->s68k_regs[reg + 1] = u8(w);
    }
    return w + (w >> 8);
}

void cdd_status_export(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    u32 sum = 0;
    for (int i = 0; i < 4; i++) sum += cdd_status_word(0x38 + 2 * i, st->cdd.status[i]);
    st->s68k_regs[0x40] = st->cdd.tail;
    sum += st->cdd.tail;
    st->s68k_regs[0x41] = u8(~sum & 15);
    st->s68k_regs[0x37] &= 3;
    if (st->s68k_regs[0x33] & 0x10) s68k_irq_raise(4);
}

void cdd_command(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    const u32 c = st->s68k_regs[0x42];
    u8 t[3];
    switch (c) {
    case 0: // status
        repeat_report(st);
        return;
    case 1: // stop
        if (tray_open_report(st)) return;
        stop_reading(st);
        st->scd.status = cdd_disc_present ? CDD_ST_STOPPED : CDD_ST_NODISC;
        set_data_track_bit(st, true);
        set_report(st, 0, 0, 0, 0);
        break;
    case 2: { // query
        const u32 q = st->s68k_regs[0x45];
        if (q >= 6) {
            st->cdd.status[0] = u16((st->cdd.status[0] & ~0xffu) | 0xf);
            repeat_report(st);
            return;
        }
        st->cdd.status[0] = u16((st->cdd.status[0] & ~0xffu) | q);
        query(st, q);
        break;
    }
    case 3: { // play
        if (motion_refused(st)) return;
        commanded_time(st, t);
        st->scd.track = u32(cdd_msf_to_track(t));
        const s32 now = cdd_msf_to_lba(t);
        const s64 distance = s64(now) - st->scd.lba;
        st->scd.lba = now;
        cdc_header_update();
        u32 delay = u32(std::min<s64>(distance < 0 ? -distance : distance, 0x7fffffff) >> 12);
        if (st->scd.status != CDD_ST_PLAY) delay += 20;
        st->scd.status = CDD_ST_PLAY;
        if (st->scd.delay == 0) st->scd.delay = delay;
        start_play(st);
        break;
    }
    case 4: // seek
        if (motion_refused(st)) return;
        commanded_time(st, t);
        st->scd.track = u32(cdd_msf_to_track(t));
        st->scd.lba = cdd_msf_to_lba(t);
        cdc_header_update();
        stop_reading(st);
        st->scd.status = CDD_ST_PAUSE;
        set_data_track_bit(st, st->scd.track == 1);
        set_report(st, 0x200, 0, 0, 0);
        break;
    case 6: // pause
        if (motion_refused(st)) return;
        stop_reading(st);
        st->scd.status = CDD_ST_PAUSE;
        set_data_track_bit(st, true);
        set_report(st, 0x400, 0, 0, 0);
        break;
    case 7: // resume
        if (motion_refused(st)) return;
        st->scd.track = u32(cdd_lba_to_track(st->scd.lba));
        st->scd.status = CDD_ST_PLAY;
        start_play(st);
        break;
    case 8: // fast forward
    case 9: // rewind
        if (motion_refused(st)) return;
        st->scd.status = c == 8 ? CDD_ST_SCAN : CDD_ST_SCAN | CDD_ST_REVERSE;
        stop_reading(st);
        set_report(st, 0x302, number(st->scd.track), 0, 0);
        break;
    case 10: // pause with the report 0, 1, 1
        if (motion_refused(st)) return;
        stop_reading(st);
        st->scd.status = CDD_ST_PAUSE;
        set_report(st, 0x400, 0, 1, 1);
        break;
    case 12: // tray close
        cdd_disc_present = 0;
        stop_reading(st);
        log_printf("%05i:%03i: tray close\n\n", int(Kesu.m.frame_counter), int(Kesu.m.scanline));
        if (KesuCdTrayClose) cdd_disc_present = KesuCdTrayClose();
        // The hook may have replaced the record's contents with a new disc.
        st = mcd();
        if (!st) return;
        st->scd.status = cdd_disc_present ? CDD_ST_STOPPED : CDD_ST_NODISC;
        set_report(st, 0, 0, 0, 0);
        break;
    case 13: // tray open
        if (tray_open_report(st)) return;
        stop_reading(st);
        log_printf("%05i:%03i: tray open\n\n", int(Kesu.m.frame_counter), int(Kesu.m.scanline));
        cdd_close_image();
        cdd_disc_present = 0;
        if (KesuCdTrayOpened) KesuCdTrayOpened();
        st->scd.status = CDD_ST_TRAY_OPEN;
        set_report(st, 0xe00, 0, 0, 0);
        break;
    default: // 5, 11, 14 and above: unassigned, no report is sent
        set_report(st, st->scd.status & 0xffff, 0, 0, 0);
        return;
    }
    st->scd.report_pending = 1;
}

// ---------------------------------------------------------------------------
// Resets and the disc's removal.

int cdd_init(void) { return 0; }

void cdd_reset(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    st->scd.report_pending = 0;
    stop_reading(st);
    st->scd.lba = -150;
    st->scd.status = cdd_disc_present ? CDD_ST_PAUSE : CDD_ST_NODISC;
    st->scd.delay = 0;
    st->scd.track = 0;
}

void cdc_cdd_reset(void)
{
    mcd_state *st = mcd();
    if (!st) return;
    std::memset(st->s68k_regs + 0x34, 0, 4);
    std::memset(&st->cdd, 0, sizeof st->cdd);
    std::memset(st->s68k_regs + 0x38, 0, 0x4c - 0x38);
    st->s68k_regs[0x41] = 15; // the checksum of an all-zero report
    cdc_reset();
    std::memset(st->s68k_regs + 0x0a, 0, 4);
}

void KesuCdUnload(void)
{
    cdd_close_image();
    cdd_disc_present = 0;
}
