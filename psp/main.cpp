// The program's entry: the stand-in of the system starts first (it takes
// its own options out of argv); a game file named on the command line is
// started by the root menu.

#include "platform/platform.h"
#include "psp/emu.h"
#include "psp/psp.h"

int main(int argc, char **argv)
{
    argc = plat_startup(argc, argv);
    if (argc < 0) return 1;
    if (argc > 1) psp_boot_rom = argv[1];
    return engine_main();
}
