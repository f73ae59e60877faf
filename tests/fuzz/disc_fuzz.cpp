// Fuzz target: a disc image put into the Sega CD drive and read. The first
// input byte chooses the image's form (ISO, BIN, CSO or ZIP by its name)
// and the read-ahead buffer's size; the second the audio files laid beside
// it for the track search; the rest is the image file. Sectors are then
// read through the drive's buffer in an order drawn from the input.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <zlib.h>

#include "core/cd/mcd.h"
#include "core/kesu.h"
#include "tools/support/core_host.h"

namespace {

const std::string dir = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/morvalune-disc-fuzz-" +
                        std::to_string(getpid());

void put(const std::string &path, const u8 *data, size_t size)
{
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void ignore_message(const char *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    static std::unique_ptr<mcd_state> st = [] {
        std::string command = "mkdir -p '" + dir + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        return std::make_unique<mcd_state>();
    }();
    if (size < 2) return 0;
    const u8 mode = data[0], audio = data[1];
    data += 2;
    size -= 2;
    static const char *ext[] = {".iso", ".bin", ".cso", ".zip"};
    const std::string image = dir + "/disc" + ext[mode & 3];
    put(image, data, size);
    // Audio files by some of the name patterns; their sizes from the input.
    static const char *names[] = {"disc01.mp3", "disc 02.mp3", "disc-3.mp3", "disc_04.mp3", "disc - 5.mp3", "disc00.mp3", "disc 7.mp3", "disc99.mp3"};
    for (int i = 0; i < 8; i++) {
        const std::string p = dir + "/" + names[i];
        if (audio & (1 << i)) put(p, data, size < 4096u * (i + 1) ? size : 4096u * (i + 1));
        else std::remove(p.c_str());
    }
    core_host_mp3_bitrate = [](const char *name) { return std::strlen(name) % 3 == 0 ? -1 : 32 << (std::strlen(name) % 4); };

    std::memset(st.get(), 0, sizeof(mcd_state));
    Kesu.rom = reinterpret_cast<u8 *>(st.get());
    KesuHwFlags |= KHW_MCD;
    KesuMessage = ignore_message;
    KesuCdBufferSize = (mode >> 2) & 63;
    KesuCdBufferInit();
    const int is_bin = (mode & 3) == 1 || (mode & 0x80);
    if (Insert_CD(image.c_str(), is_bin) == 0) {
        u32 h = u32(crc32(0, data, uInt(size)));
        u8 sector[2048];
        const s32 length = st->toc[0].length;
        for (int i = 0; i < 24; i++) {
            h = h * 1103515245u + 12345u;
            const int s = (h >> 8) & 1 ? int((h >> 12) % u32(length + 8)) - 4 : i;
            cdbuf_read(sector, s < 0 ? 0 : s >= length ? length - 1 : s);
        }
        // The drive's own view of the table.
        for (int lba = -150; lba < 4000; lba += 97) cdd_lba_to_track(lba);
        for (int t = 0; t <= st->track_count + 1; t++) cdd_track_start(t);
    }
    KesuCdUnload();
    KesuCdBufferFree();
    Kesu.rom = nullptr;
    KesuHwFlags &= ~KHW_MCD;
    return 0;
}
