// The program's entry: the stand-in of the system starts first (it takes
// its own options out of argv); a game file named on the command line is
// started by the root menu. --help and --version answer before anything
// starts.

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/psp.h"

namespace {

constexpr const char *USAGE =
    "usage: morvalune [OPTION]... [GAME]\n"
    "Starts the emulator in its menu, or with GAME (a cartridge image: .bin, .gen,\n"
    "or .smd, possibly in a .zip) running at once.\n"
    "\n"
    "  --ms=DIR                  the memory stick: configuration, savestates, battery\n"
    "                            RAM and the log (default: the current directory)\n"
    "  --scale=N                 window scale, 0 to fit the desktop (default 0)\n"
    "  --headless                no window and no sound device, for tests\n"
    "  --clock=virtual|real      the headless clock (default virtual)\n"
    "  --audio=realtime|instant  how headless sound is consumed (default realtime)\n"
    "  --pad-script=FILE         headless pad input and screenshots from FILE\n"
    "  --time-base=N             the system time at start\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n"
    "\n"
    "Each option can also be given in the environment, as MORVALUNE_MS=DIR and so on.\n";

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", MORVALUNE_NAME, MORVALUNE_VERSION);
            return 0;
        }
    }
    argc = plat_startup(argc, argv);
    if (argc < 0) return 1;
    if (argc > 1) psp_boot_rom = argv[1];
    return engine_main();
}
