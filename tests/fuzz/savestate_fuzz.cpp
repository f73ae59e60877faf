// Fuzz target: a savestate file of slot 0 as the frontend reads it, loaded
// by emu_SaveLoad and drawn as the slot menu's preview. The first byte
// chooses the file: 0 the rest as "mds/game.mds", 1 the rest as
// "mds/game.mds.gz" (a hostile gzip file), 2 the rest in a gzip stream of
// stored blocks as "mds/game.mds.gz" (a hostile state behind a sound gzip
// stream). After a load that succeeds a frame runs from the state. Each
// input starts from the machine just after the cartridge's insertion.
//
// What took most of each input's time and is no part of this target is
// left out: the picture is scaled without filtering, the sound streams are
// not compressed, and hostile streams that inflate to more than a megabyte
// are not read (the frontend takes a gzip state apart to its end, up to
// 64 MB, before it reads it, twice here: for the preview and for the load;
// such streams reach no code that the others do not).
#include <zlib.h>

#include "common/menu.h"
#include "common/savestate.h"
#include "psp/menu.h"
#include "psp/video.h"
#include "tests/fuzz/frontend_fuzz.h"
#include "tests/fuzz/snapshot.h"

namespace {

constexpr const char *PLAIN = "mds/game.mds";
constexpr const char *GZIP = "mds/game.mds.gz";
fuzz::snapshot inserted;

// Whether the gzip file inflates to at most `most` bytes.
bool inflates_within(const char *name, size_t most)
{
    gzFile f = gzopen((fuzz::ms_dir + "/" + name).c_str(), "rb");
    if (!f) return true;
    static u8 buf[1 << 16];
    size_t total = 0;
    for (int n; total <= most && (n = gzread(f, buf, sizeof buf)) > 0;) total += size_t(n);
    gzclose(f);
    return total <= most;
}

void put_gzip(const char *name, const u8 *data, size_t size)
{
    gzFile f = gzopen((fuzz::ms_dir + "/" + name).c_str(), "wb0");
    if (!f) return;
    if (size) gzwrite(f, data, unsigned(size));
    gzclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_frontend();
    if (fuzz::seed_dir()) {
        // States of the test image after some frames, plain and compressed.
        for (int i = 0; i < 30; i++) KesuRunFrame();
        current_config.emu_opt &= ~EOPT_GZIP_SAVES;
        emu_SaveLoad(0, 0);
        const std::vector<u8> plain = fuzz::ms_bytes(PLAIN);
        current_config.emu_opt |= EOPT_GZIP_SAVES;
        emu_SaveLoad(0, 0);
        const std::vector<u8> packed = fuzz::ms_bytes(GZIP);
        fuzz::seed_file("plain", fuzz::seed_choice(0, plain));
        fuzz::seed_file("gzip", fuzz::seed_choice(1, packed));
        fuzz::seed_file("packed", fuzz::seed_choice(2, plain));
        const std::vector<u8> header(plain.begin(), plain.begin() + 32);
        fuzz::seed_file("header-only", fuzz::seed_choice(0, header));
        std::exit(0);
    }
    current_config.bilinear = 0;
    inserted = fuzz::take_snapshot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    if (size == 0) return 0;
    const int mode = data[0] % 3;
    fuzz::drop_file(PLAIN);
    fuzz::drop_file(GZIP);
    if (mode == 0) {
        fuzz::put_file(PLAIN, data + 1, size - 1);
    } else if (mode == 1) {
        fuzz::put_file(GZIP, data + 1, size - 1);
        if (!inflates_within(GZIP, 1 << 20)) return 0; // far past a state's size
    } else {
        put_gzip(GZIP, data + 1, size - 1);
    }
    if (mode) current_config.emu_opt |= EOPT_GZIP_SAVES;
    else current_config.emu_opt &= ~EOPT_GZIP_SAVES;
    state_slot = 0;

    fuzz::run_from(inserted, data, size, [] {
        // The slot menu's preview, the game's own picture kept aside.
        if (u8 *backup = preview_backup()) {
            if (const char *name = state_file_name(1, 0, 0)) state_preview_read(name);
            render_menu_frame();
            menu_bg_load(1, 0);
            preview_restore(backup);
        }
        if (emu_SaveLoad(1, 0) == 0) KesuRunFrame();
    });
    return 0;
}
