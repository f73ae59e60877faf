// The frame search of the CD audio player: from a file position, the next
// sync word of an MPEG-1 layer III frame and the whole frame after it.

#include "psp/mp3_frames.h"

#include <cstring>

#include "core/frontend.h"

const int mp3_bitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};

namespace {

constexpr int READS_MAX = 32;
constexpr int READ_MIN = 96;   // fewer bytes: the end of the file

// The first sync word of MPEG-1 layer III (0xff, then 0xfa or 0xfb), or -1.
int find_sync(const u8 *buf, int bytes)
{
    for (int j = 0; j < bytes - 1;) {
        if (buf[j] != 0xff) {
            j++;
            continue;
        }
        if ((buf[j + 1] & 0xfe) == 0xfa) return j;
        j += 2;
    }
    return -1;
}

}  // namespace

int mp3_frame_length(const u8 *h)
{
    const int bitrate = mp3_bitrates[h[2] >> 4];
    if (bitrate == 0) return 0;
    return bitrate * 144000 / 44100 + ((h[2] >> 1) & 1);
}

int mp3_read_next_frame(const mp3_reader &r, s64 *foffs, s64 flen, u8 *buf)
{
    int len = 0;
    for (int attempt = 0; attempt < READS_MAX; attempt++) {
        const s64 start = *foffs;
        int bytes = r.read(r.ctx, buf, MP3_INPUT_BYTES);
        if (bytes < 0) bytes = 0;
        *foffs += bytes;
        if (bytes < READ_MIN) {
            *foffs = flen;
            return 0;
        }
        const int j = find_sync(buf, bytes);
        if (j < 0 || bytes - j < 4) {
            if (j < 0) log_printf("missing syncword, foffs=%i\n", int(start));
            else log_printf("syncword @ EOB, foffs=%i\n", int(start));
            // The next read overlaps this one's last byte.
            *foffs -= 1;
            r.seek(r.ctx, *foffs);
            continue;
        }
        len = mp3_frame_length(buf + j);
        if (len == 0) {
            log_printf("bad frame, foffs=%i\n", int(start));
            continue;
        }
        if (len > bytes - j) {
            log_printf("unfit, foffs=%i\n", int(start));
            *foffs = start + j;
            if (*foffs + len > flen) {
                *foffs = flen;
                return 0;
            }
            r.seek(r.ctx, *foffs);
            continue;
        }
        if (j > 0) std::memmove(buf, buf + j, size_t(len));
        *foffs = start + j + len;
        r.seek(r.ctx, *foffs);
        return len;
    }
    return len > 0 ? len : -1;
}
