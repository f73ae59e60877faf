#pragma once
// Patches: one 16-bit value for one 68000 address each, read from a patch
// file of Game Genie or address:value codes. A patch inside the cartridge
// image is written into the image (the unpatched word is put back when it is
// switched off); one beyond it is written through the main 68000's word
// write each time the list is applied.

#include "core/types.h"

struct kesu_patch {
    char code[12];  // the code as written, NUL-terminated
    char name[52];  // the text after the code, NUL-terminated
    s32 active;     // 1 = applied; the frontend's patches menu toggles it
    u32 addr;       // 68000 address, made even by KesuPatchesPrepare
    u16 data;       // the value written
    u16 orig;       // the word found at addr by KesuPatchesPrepare
};

extern kesu_patch *KesuPatches; // NULL when there are none
extern s32 KesuPatchCount;

// Reads the patch file; -1 when it cannot be opened (the list is then
// empty), else 0, also when the list could not grow (the items read stay).
int KesuPatchesLoad(const char *path);
// After the cartridge insert: even addresses, the unpatched words, and the
// items named "AUTO" switched on.
void KesuPatchesPrepare(void);
// Writes the list into the machine; may be called any number of times.
void KesuPatchesApply(void);
void KesuPatchesFree(void);

// Decodes the first 8 characters of a Game Genie code, ORing their bits into
// *addr (24 bits) and *value, which the caller has set to 0. Returns 1, or 0
// for a character outside the code alphabet (*addr and *value are then
// 0xffffffff and 0xffff).
int patch_genie_decode(const char *code, u32 *addr, u16 *value);
