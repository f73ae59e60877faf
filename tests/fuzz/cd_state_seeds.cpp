// Writes seed savestates for the Sega CD state fuzz target into the
// directory given: the fuzz machine run for a while, saved with the default
// options and with every sound option off, in short forms: the memory
// chunks keep only their start (a short chunk fills the start of its part),
// and the data controller's chunk, most of it its sector buffer, is kept
// whole in one form and left out in the other. (Whole states, a megabyte of
// memory each, made every step of the fuzzer slow.)
#include <string>
#include <vector>

#include "core/bytes.h"
#include "tests/fuzz/cd_machine_fuzz.h"

namespace {

// The chunks of a state (after its 12-byte header) with every chunk of
// more than `most` bytes but the data controller's cut to `most`, without
// the data controller's when `cdc` is false.
std::vector<u8> shortened(const std::vector<u8> &state, u32 most, bool cdc)
{
    constexpr u8 CDC_CHUNK = 19;
    std::vector<u8> out(state.begin(), state.begin() + 12);
    for (size_t at = 12; at + 5 <= state.size();) {
        const u8 id = state[at];
        const u32 length = le_get32(&state[at + 1]);
        const u32 kept = id == CDC_CHUNK || length <= most ? length : most;
        if (id != CDC_CHUNK || cdc) {
            out.push_back(id);
            out.resize(out.size() + 4);
            le_put32(&out[out.size() - 4], kept);
            out.insert(out.end(), state.begin() + long(at + 5), state.begin() + long(at + 5 + kept));
        }
        at += 5 + length;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    fuzz::cd_start_machine();
    memory_file::install();
    for (unsigned set : {0u, 3u}) {
        KesuOptions = fuzz::options_for(set);
        fuzz::cd_reinsert();
        for (int frame = 0; frame < 30; frame++) KesuRunFrame();
        memory_file state;
        if (KesuCdSaveState(&state)) return 1;
        const std::string name = std::string(argv[1]) + "/cd-state-" + std::to_string(set);
        for (bool cdc : {false, true}) {
            const std::vector<u8> s = shortened(state.data, 256, cdc);
            if (!fuzz::write_input(name + (cdc ? "-cdc.mds" : ".mds"), s.data(), s.size())) return 1;
        }
    }
    return 0;
}
