// Writes seed savestates for the state fuzz target into the directory
// given: the fuzz cartridge run for a while under each option set the target
// chooses from, saved with byte 16 naming that set.
#include <cstdio>
#include <string>

#include "tests/fuzz/machine_fuzz.h"

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    fuzz::start_machine();
    areaWrite = fuzz::file_write;
    for (unsigned set = 0; set < 4; set++) {
        KesuOptions = fuzz::options_for(set);
        fuzz::reinsert_cartridge();
        for (int frame = 0; frame < 90; frame++) KesuRunFrame();
        const std::string path = std::string(argv[1]) + "/state-" + std::to_string(set) + ".mds";
        FILE *f = std::fopen(path.c_str(), "w+b");
        if (!f || KesuStateSaveLoad(5, f)) return 1;
        std::fseek(f, 16, SEEK_SET);
        std::fputc(int(set), f);
        if (std::fclose(f)) return 1;
    }
    return 0;
}
