// Writes seed CSO images for the cso fuzz target into the directory given.
#include <cstdio>
#include <string>

#include "tests/core/cso_writer.h"

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    std::vector<u8> image(5 * 2048);
    // Runs of up to seven equal bytes alternate with fast-changing ones in a 251-byte cycle, so
    // each 2048-byte stretch differs: i = 119 gives 17, i = 120 gives 1560, cut to 24.
    for (size_t i = 0; i < image.size(); i++) image[i] = u8(i % 251 < 120 ? i / 7 : i * 13);
    struct { const char *name; int align; cso_store_rule store; } seeds[] = {
        {"deflated", 0, [](u32) { return false; }},
        {"stored", 0, [](u32) { return true; }},
        {"mixed-align2", 2, [](u32 b) { return b % 2 == 1; }},
        {"mixed-align11", 11, [](u32 b) { return b == 3; }},
    };
    for (auto &s : seeds) {
        cso_image c = cso_write(image, s.align, s.store);
        // The directory must already exist, as fopen creates only the file; a failure here keeps
        // the seeds already written.
        std::FILE *f = std::fopen((std::string(argv[1]) + "/" + s.name + ".cso").c_str(), "wb");
        if (!f) return 1;
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
