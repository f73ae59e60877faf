// Fuzz target: the CD audio player's frame search over an MP3 file held in
// memory, from a start position drawn from the first input byte, frame
// after frame to the end as the decode thread reads them.

#include <cstring>

#include "psp/mp3_frames.cpp"

namespace {

struct memory_file {
    const u8 *data;
    s64 size, pos;
};

int mem_read(void *ctx, u8 *buf, int bytes)
{
    memory_file *m = static_cast<memory_file *>(ctx);
    if (m->pos < 0 || m->pos >= m->size) return 0;
    const s64 n = m->size - m->pos < bytes ? m->size - m->pos : bytes;
    std::memcpy(buf, m->data + m->pos, size_t(n));
    m->pos += n;
    return int(n);
}

s64 mem_seek(void *ctx, s64 offset)
{
    memory_file *m = static_cast<memory_file *>(ctx);
    if (offset < 0) return -1;
    m->pos = offset;
    return offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    if (size < 1) return 0;
    memory_file m{data + 1, s64(size - 1), 0};
    const mp3_reader r{mem_read, mem_seek, &m};
    s64 foffs = s64(data[0]) * m.size / 256;
    mem_seek(&m, foffs);
    static u8 buf[MP3_INPUT_BYTES];
    for (int frames = 0; frames < 4096; frames++) {
        const int n = mp3_read_next_frame(r, &foffs, m.size, buf);
        if (n <= 0) break;
        if (n > MP3_INPUT_BYTES || foffs > m.size) __builtin_trap();
        (void)mp3_frame_length(buf);
    }
    return 0;
}
