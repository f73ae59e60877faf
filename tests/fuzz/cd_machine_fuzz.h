#pragma once
// The Sega CD machine of the Sega CD fuzz targets: the tests' small BIOS
// (tests/support/cd_test_machine.h), inserted afresh by cd_reinsert.

#include "tests/fuzz/machine_fuzz.h"
#include "tests/support/cd_test_machine.h"

namespace fuzz {

inline u8 *cd_record;

inline void cd_reinsert(void) { cd_test_machine_insert(cd_record); }

inline void cd_start_machine(void)
{
    KesuInit();
    KesuOptions = options_for(0);
    KesuHwFlags = KHW_MCD;
    KesuSoundRate = 22050;
    KesuSoundOut = sound_out;
    cd_record = static_cast<u8 *>(std::calloc(MCD_STATE_SIZE, 1));
    cd_reinsert();
}

} // namespace fuzz
