#pragma once
// The display options' two built-in preview pictures: video states of the
// layout PREVIEW_STATE_BYTES (psp/menu.h), packed with zlib. Made at build
// time by tools/preview-pictures.

#include "core/types.h"

extern const u8 preview_h32_packed[];  // 256-pixel mode
extern const u32 preview_h32_packed_size;
extern const u8 preview_h40_packed[];  // 320-pixel mode
extern const u32 preview_h40_packed_size;
