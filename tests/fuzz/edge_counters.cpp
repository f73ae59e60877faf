// The coverage counters of the program and their program counters, for the
// check that two runs of an input take the same way (tests/fuzz/snapshot.h).
// Built without coverage: an instrumented source cannot name the bounds the
// linker gives the counters' sections, as its coverage pass declares them
// again under the same names.
#include "tests/fuzz/snapshot.h"

extern "C" {
extern u8 __start___sancov_cntrs[], __stop___sancov_cntrs[];
extern const uintptr_t __start___sancov_pcs[];
}

fuzz::edge_table fuzz::program_edges(void)
{
    return {__start___sancov_cntrs, size_t(__stop___sancov_cntrs - __start___sancov_cntrs), __start___sancov_pcs};
}
