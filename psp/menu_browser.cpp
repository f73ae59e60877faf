// The file browser: one directory of the memory stick at a time, the
// program's own data files hidden, directories first, entries coloured by
// kind; into directories and up to the parent until a file is chosen.

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/menu.h"
#include "core/frontend.h"
#include "platform/platform.h"
#include "psp/menu.h"
#include "psp/psp.h"

namespace {

// Reads one directory into a heap array of entries, moves a cursor over it and either returns the
// chosen file or goes on to the next directory. scandir reads, filters and sorts;
// menu_file_browser owns the array it gets and passes it to scandir_free before it leaves a
// listing. Entry 0 is never drawn or chosen, so cursor position c stands for list[c + 1]
// throughout. The caller's path string is rewritten along the way and so keeps the directory
// reached, even when the user backs out.
constexpr const char *MS_ROOT = "ms0:/";

constexpr u8 ATTR_DIR = PLAT_IO_ATTR_DIR;
constexpr u8 ATTR_FILE = PLAT_IO_ATTR_FILE;

// Savestates, battery RAM, configuration, CD audio and other data files.
constexpr const char *hidden_suffixes[12] = {".mp3", ".srm", ".brm", "s.gz", ".mds", "bcfg",
                                             ".txt", ".htm", "html", ".jpg", ".cue", ".pbp"};
constexpr const char *image_suffixes[6] = {"zip", "bin", "smd", "gen", "iso", "cso"};
constexpr const char *replay_suffixes[2] = {"gmv", "pat"};

constexpr int COLOR_DIR = 0xd7ff;
constexpr int COLOR_IMAGE = 0xfdf7;
constexpr int COLOR_REPLAY = 0xaff5;
constexpr int COLOR_OTHER = 0xffff;

// len is the length shared by all suffixes of the table. A shorter name is turned away first,
// because name + n - len would point before its text. Case is ignored: "GAME.BIN" matches "bin".
template <size_t N> bool ends_with_any(const char *name, const char *const (&suffixes)[N], size_t len)
{
    const size_t n = std::strlen(name);
    if (n < len) return false;
    for (const char *s : suffixes)
        if (strcasecmp(name + n - len, s) == 0) return true;
    return false;
}

// The directory test comes first, so a directory called "roms.zip" keeps the directory colour. The
// suffixes have no dot; the last three characters decide.
int entry_color(const browser_entry *e)
{
    if (e->attr & ATTR_DIR) return COLOR_DIR;
    if (ends_with_any(e->name, image_suffixes, 3)) return COLOR_IMAGE;
    if (ends_with_any(e->name, replay_suffixes, 3)) return COLOR_REPLAY;
    return COLOR_OTHER;
}

browser_entry *new_entry(u8 attr, const char *name)
{
    const size_t len = std::strlen(name);
    // One block holds the attribute byte and the text, with one byte more for the NUL that memcpy
    // takes along. The caller owns it and releases it with std::free.
    auto *e = static_cast<browser_entry *>(std::malloc(sizeof(browser_entry) + len + 1));
    if (!e) return nullptr;
    e->attr = attr;
    std::memcpy(e->name, name, len + 1);
    return e;
}

// The parent of a directory path: back from the end over trailing '/'
// and the last name to the '/' before it. "ms0:/" when the way back meets
// a ':' first (the root, "ms0:/") or no '/' after the first character.
std::string parent_of(const std::string &path)
{
    // With "ms0:/PSP/GAME/" end goes from 14 to 13, the walk back stops at slash = 9, just behind
    // the '/' before GAME, and the first 8 characters remain: "ms0:/PSP".
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') end--;
    size_t slash = end;
    while (slash > 0 && path[slash - 1] != '/' && path[slash - 1] != ':') slash--;
    // "/games" stops at slash = 1, where the cut would leave an empty string, so it gives the root
    // as well. The result is never empty, which the browser's inner loop needs to notice a change
    // of directory.
    if (slash <= 1 || path[slash - 1] == ':') return MS_ROOT;
    return path.substr(0, slash - 1);
}

std::string child_of(const std::string &path, const char *name)
{
    // Trailing slashes go first, so that "ms0:/" and "PSP" join to "ms0:/PSP" with a single slash.
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') end--;
    return path.substr(0, end) + "/" + name;
}

void draw(const std::string &path, browser_entry **list, int count, int cursor)
{
    menu_bg_draw();
    // The cursor's band, halved in brightness.
    dim_image16(back_fb + 129 * FB_PITCH, back_fb + 129 * FB_PITCH, 10 * FB_PITCH, 0);
    // The list scrolls under a fixed cursor: list[cursor + 1] always lands on row 13, y = 130,
    // level with the band and the ">". The path stands two rows above the first entry and is left
    // out once the cursor passes 11.
    const int first_row = 13 - cursor;
    if (first_row >= 2) text_out_small_len(14, 10 * first_row - 20, path.c_str(), 0xffff, 51);
    for (int i = 1, row = first_row; i < count && row <= 26; i++, row++) {
        // With the cursor at 20 the list starts at row -7, and its first seven entries are skipped
        // here.
        if (row < 0) continue;
        const browser_entry *e = list[i];
        const int y = 10 * row;
        if (e->attr & ATTR_DIR) {
            text_out_small_len(14, y, "/", COLOR_DIR, 1);
            // One character less than for files, since the slash has taken the first column.
            text_out_small_len(20, y, e->name, COLOR_DIR, 77);
        } else {
            text_out_small_len(14, y, e->name, entry_color(e), 78);
        }
    }
    text_out16_fmt(5, 130, ">");
    menu_flip();
}

}  // namespace

void scandir_free(browser_entry **list, int count)
{
    if (!list) return;
    for (int i = 0; i < count; i++) std::free(list[i]);
    std::free(list);
}

int scandir(const char *dir, browser_entry ***list_out, scandir_filter_f filter, scandir_compare_f compare)
{
    int size = 4, count = 0;
    auto **list = static_cast<browser_entry **>(std::malloc(size * sizeof(browser_entry *)));
    if (!list) {
        log_printf("%s:%i: OOM\n", __FILE__, __LINE__);
        return -1;
    }
    *list_out = list;
    const int dd = plat_io_dopen(dir);
    if (dd < 0) {
        log_printf("sceIoDopen(\"%s\") failed with %i\n", dir, dd);
        // The empty array is already in *list_out, so a directory that cannot be opened counts as
        // an empty listing and not as an error. The caller still has to free it.
        return 0;
    }
    PlatIoDirent ent;
    int ret = plat_io_dread(dd, &ent);
    // A failed first read is an error and leaves no list. A later one merely ends the loop below,
    // and the entries read so far are returned.
    if (ret < 0) {
        log_printf("sceIoDread(\"%s\") failed with %i\n", dir, ret);
        std::free(list);
        *list_out = nullptr;
        plat_io_dclose(dd);
        return ret;
    }
    for (; ret > 0; ret = plat_io_dread(dd, &ent)) {
        browser_entry *e = new_entry((u8)ent.attr, ent.name);
        if (e && filter && !filter(e)) {
            std::free(e);
            continue;
        }
        if (e && count == size) {
            // The array doubles from 4 to 8, 16 and so on. A failed realloc leaves the old block
            // valid, so list and its count entries can still be freed below.
            auto **bigger = static_cast<browser_entry **>(std::realloc(list, 2 * size * sizeof(browser_entry *)));
            if (bigger) {
                list = bigger;
                size *= 2;
            } else {
                std::free(e);
                e = nullptr;
            }
        }
        if (!e) {
            log_printf("%s:%i: OOM\n", __FILE__, __LINE__);
            scandir_free(list, count);
            *list_out = nullptr;
            plat_io_dclose(dd);
            return -1;
        }
        list[count++] = e;
    }
    // "." and ".." stay in front.
    if (compare && count >= 4)
        std::qsort(list + 2, (size_t)count - 2, sizeof(browser_entry *), [](const void *a, const void *b) {
            return scandir_compare(*static_cast<browser_entry *const *>(a), *static_cast<browser_entry *const *>(b));
        });
    *list_out = list;
    plat_io_dclose(dd);
    return count;
}

int scandir_filter(const browser_entry *entry)
{
    if (!entry) return 0;
    // Lets "." and ".." through, and also a file called just ".mp3", which has nothing in front of
    // the suffix.
    if (std::strlen(entry->name) <= 4) return 1;
    return ends_with_any(entry->name, hidden_suffixes, 4) ? 0 : 1;
}

int scandir_compare(const browser_entry *a, const browser_entry *b)
{
    if (a->attr == b->attr) return strcasecmp(a->name, b->name);
    if (a->attr & ATTR_DIR) return -1;
    if (b->attr & ATTR_DIR) return 1;
    return strcasecmp(a->name, b->name);
}

const char *menu_file_browser(std::string &path)
{
    // Static because the returned pointer refers to its text.
    static std::string chosen;
    std::string remembered;

    PlatIoStat st;
    if (plat_io_getstat(path.c_str(), &st) == 0 && (st.attr & PLAT_IO_ATTR_FILE)) {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            // "ms0:/ROMS/a.bin" is split into the directory "ms0:/ROMS" and the name "a.bin", on
            // which the cursor is placed in the first listing.
            remembered = path.substr(slash + 1);
            path.resize(slash);
        } else {
            path = MS_ROOT;
        }
    } else if (plat_io_getstat(path.c_str(), &st) != 0 || !(st.attr & PLAT_IO_ATTR_DIR)) {
        path = MS_ROOT;
    }

    // One directory after the other: walking into a directory or up to
    // the parent lists that one, until a file is chosen or CROSS.
    for (;;) {
        browser_entry **list = nullptr;
        int count = scandir(path.c_str(), &list, scandir_filter, scandir_compare);
        if (count < 0) {
            path = MS_ROOT;
            count = scandir(path.c_str(), &list, scandir_filter, scandir_compare);
            if (count < 0) {
                log_printf("scandir failed, dir: %s\n", path.c_str());
                return nullptr;
            }
        }

        int c = 0;
        if (!remembered.empty() && count >= 2) {
            for (int i = 1; i < count; i++)
                if (remembered == list[i]->name) {
                    c = i - 1;
                    break;
                }
        }
        remembered.clear();

        // The highest cursor position. It is negative for a listing of fewer than two entries, and
        // UP, RIGHT or R would then carry it into c; the check after the key steps brings c back
        // to 0.
        const int last = count - 2;
        std::string next;
        while (next.empty()) {
            if (menu_leave_requested()) {
                scandir_free(list, count);
                return nullptr;
            }
            draw(path, list, count, c);
            const u32 keys = menu_wait_input(PLAT_BTN_CROSS | PLAT_BTN_CIRCLE | PLAT_BTN_L | PLAT_BTN_R | PLAT_BTN_UP |
                                                 PLAT_BTN_DOWN | PLAT_BTN_LEFT | PLAT_BTN_RIGHT,
                                             0);
            if (keys & PLAT_BTN_UP) c = c > 0 ? c - 1 : last;
            if (keys & PLAT_BTN_DOWN) c = c < last ? c + 1 : 0;
            if (keys & PLAT_BTN_LEFT) c = c > 10 ? c - 10 : 0;
            if (keys & PLAT_BTN_L) c = c > 24 ? c - 24 : 0;
            if (keys & PLAT_BTN_RIGHT) c = c + 10 < last ? c + 10 : last;
            if (keys & PLAT_BTN_R) c = c + 24 < last ? c + 24 : last;
            if (c < 0) c = 0;
            if ((keys & PLAT_BTN_CIRCLE) && count >= 2) {
                const browser_entry *e = list[c + 1];
                if (e->attr & ATTR_FILE) {
                    // The full path is built before the list is freed, because e points into the
                    // list.
                    chosen = child_of(path, e->name);
                    scandir_free(list, count);
                    return chosen.c_str();
                }
                if (e->attr & ATTR_DIR)
                    next = std::strcmp(e->name, "..") == 0 ? parent_of(path) : child_of(path, e->name);
            }
            if (keys & PLAT_BTN_CROSS) {
                scandir_free(list, count);
                return nullptr;
            }
        }
        scandir_free(list, count);
        path = next;
    }
}
