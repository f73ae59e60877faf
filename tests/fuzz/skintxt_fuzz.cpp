// Fuzz target: a skin's "skin/skin.txt" as the menu start-up reads it, and
// a selection drawn in the colours it set.
#include "common/menu.h"
#include "tests/fuzz/frontend_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_frontend();
    if (const char *dir = fuzz::seed_dir()) {
        const std::string texts[] = {
            "# skin colours\ntext_color=FFFFFF\nselection_color=0x4060ff\n",
            "text_color= \t a0b0c0\r\n// comment\n\nselection_color=zz\nunknown=1\n",
            "selection_color=123456789abcdef0123\ntext_color=\n",
        };
        int i = 0;
        for (const std::string &t : texts)
            fuzz::write_input(std::string(dir) + "/skin" + std::to_string(i++) + ".txt",
                              reinterpret_cast<const u8 *>(t.data()), t.size());
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    fuzz::put_file("skin/skin.txt", data, size);
    menu_init();
    text_out16_aa(10, 10, "Load state", menu_text_color);
    menu_draw_selection(10, 20, 100);
    return 0;
}
