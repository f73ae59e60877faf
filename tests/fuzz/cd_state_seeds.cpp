// Writes seed savestates for the Sega CD state fuzz target into the
// directory given: the fuzz machine run for a while, saved with the default
// options and with every sound option off.
#include <cstdio>
#include <string>

#include "tests/fuzz/cd_machine_fuzz.h"

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    fuzz::cd_start_machine();
    areaWrite = fuzz::file_write;
    for (unsigned set : {0u, 3u}) {
        KesuOptions = fuzz::options_for(set);
        fuzz::cd_reinsert();
        for (int frame = 0; frame < 30; frame++) KesuRunFrame();
        const std::string path = std::string(argv[1]) + "/cd-state-" + std::to_string(set) + ".mds";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || KesuCdSaveState(f)) return 1;
        if (std::fclose(f)) return 1;
    }
    return 0;
}
