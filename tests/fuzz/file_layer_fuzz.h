#pragma once
// Shared driver of the file layer's fuzz targets: the input becomes a file
// whose name ends in the kind's extension; it is opened through the file
// layer, read in pieces and sought about, with the pieces and targets drawn
// from a checksum of the input.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/file.h"
#include "core/kesu.h"

namespace fuzz {

// Reads and seeks stay within this much of the data, so that an entry that
// claims gigabytes does not turn into a time-out.
constexpr u32 READ_LIMIT = 4 << 20;

inline void ignore_message(const char *) {}

inline void run_file_layer(const u8 *data, size_t size, const char *extension)
{
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/morvalune-fuzz-" + std::to_string(getpid()) + "." + extension;
    static std::vector<u8> buf(READ_LIMIT);
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    KesuMessage = ignore_message;
    kesu_file *f = KesuFileOpen(path.c_str());
    if (!f) return;
    u32 h = u32(crc32(0, data, uInt(size)));
    const u32 limit = f->size < READ_LIMIT ? f->size + 4 : READ_LIMIT;

    // The whole image in pieces, as the cartridge loader reads it.
    const u32 piece = 1 + (h & 0x3ffff);
    for (u32 done = 0; done < limit;) {
        u32 want = limit - done < piece ? limit - done : piece;
        int n = KesuFileRead(buf.data() + done, want, f);
        if (n <= 0) break;
        done += u32(n);
    }
    // Sector reads about the image, as the disc code makes them.
    for (int i = 0; i < 4; i++) {
        h = h * 1103515245u + 12345u;
        int target = int((h >> 4) % limit);
        int whence = (h >> 1) % 3;
        if (whence == SEEK_CUR) target -= int(limit / 2);
        KesuFileSeek(f, target, whence);
        KesuFileRead(buf.data(), 1 + (h >> 20) % 4096, f);
    }
    KesuFileClose(f);
}

}  // namespace fuzz
