// The savestate slot menu: ten slots, used or free, with the picture of
// the savestate under the cursor as the background, drawn from the video
// memories read out of its file while the game's own are kept aside.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/config.h"
#include "common/menu.h"
#include "common/savestate.h"
#include "core/kesu.h"
#include "platform/platform.h"
#include "psp/input.h"
#include "psp/menu.h"
#include "psp/video.h"

namespace {

constexpr int BACK = 10;  // the selection of the "back" line

// The parts of the video state, in the order of its copies.
struct video_part {
    void *at;
    size_t size;
};
constexpr int VIDEO_PARTS = 4;
void video_parts(video_part parts[VIDEO_PARTS])
{
    parts[0] = {Kesu.vram, sizeof Kesu.vram};
    parts[1] = {Kesu.cram, sizeof Kesu.cram};
    parts[2] = {Kesu.vsram, sizeof Kesu.vsram};
    parts[3] = {&Kesu.video, sizeof Kesu.video};
}

// The picture of a used slot as the menu background.
void show_preview(int slot)
{
    const char *name = state_file_name(1, 0, slot);
    if (!name) return;
    u8 *backup = preview_backup();
    if (!backup) return;
    // A file that does not open leaves the game's own picture.
    state_preview_read(name);
    render_menu_frame();
    menu_bg_load(1, 0);
    preview_restore(backup);
}

void draw(int load, int selection, int used)
{
    menu_bg_draw();
    text_out16_fmt(105, 46, "%s", load ? "Load state" : "Save state");
    menu_draw_selection(89, 76 + 10 * selection, 108);
    for (int i = 0; i < 10; i++) text_out16_fmt(105, 76 + 10 * i, "SLOT %i (%s)", i, (used >> i) & 1 ? "USED" : "free");
    text_out16_fmt(105, 176, "back");
    menu_flip();
}

}  // namespace

u8 *preview_backup(void)
{
    u8 *copy = static_cast<u8 *>(std::malloc(PREVIEW_STATE_BYTES));
    if (!copy) return nullptr;
    video_part parts[VIDEO_PARTS];
    video_parts(parts);
    u8 *p = copy;
    for (const video_part &part : parts) {
        std::memcpy(p, part.at, part.size);
        p += part.size;
    }
    return copy;
}

void preview_state_load(const u8 *state)
{
    video_part parts[VIDEO_PARTS];
    video_parts(parts);
    for (const video_part &part : parts) {
        std::memcpy(part.at, state, part.size);
        state += part.size;
    }
}

void preview_restore(u8 *copy)
{
    preview_state_load(copy);
    std::free(copy);
}

int menu_loop_savestate(int load)
{
    static int sel = BACK;
    int used = 0;
    for (int slot = 0; slot < 10; slot++) used |= state_slot_used(slot) << slot;

    while (!menu_leave_requested()) {
        if (sel < BACK && ((used >> sel) & 1)) show_preview(sel);
        draw(load, sel, used);
        const u32 keys = menu_wait_input(PLAT_BTN_CROSS | PLAT_BTN_CIRCLE | PLAT_BTN_UP | PLAT_BTN_DOWN, 0);
        const auto skippable = [&](int s) { return load && s != BACK && !((used >> s) & 1); };
        if (keys & PLAT_BTN_UP) do sel = sel > 0 ? sel - 1 : BACK; while (skippable(sel));
        if (keys & PLAT_BTN_DOWN) do sel = sel < BACK ? sel + 1 : 0; while (skippable(sel));
        if (keys & PLAT_BTN_CIRCLE) {
            if (sel == BACK) return 1;
            state_slot = sel;
            KesuStateProgress = emu_Message;
            const int ret = emu_SaveLoad(load, 0);
            KesuStateProgress = nullptr;
            if (ret == 0) return 0;
            set_error("%s", load ? "Load failed" : "Save failed");
            return 1;
        }
        if (keys & PLAT_BTN_CROSS) return 1;
    }
    return 1;
}
