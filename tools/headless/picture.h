#pragma once
// The picture of a program that runs the core without a display, kept as the
// frontend keeps it: the renderers draw 8-bit pixels into rows of 512 bytes
// (8 guard pixels, then the picture), shown through a 256-entry 5-6-5 colour
// table built from CRAM; a frame whose palette changes while it is drawn is
// also converted line by line into a 16-bit picture, in the colours each line
// was drawn in.

#include <vector>

#include "core/types.h"

namespace picture {

constexpr int ROWS = 240, PITCH = 512;
constexpr u8 UNDRAWN = 0xe0; // fills what no renderer writes; always black

// Points the renderers and the blit hook at the picture. Call after KesuInit
// and before the cartridge is inserted.
void start(void);
// Runs one frame with the renderer KesuOptions selects.
void run_frame(void);

// Picture rows hold screen lines from first_row() on: 8 when 224 lines are
// centred in 240, else 0.
int first_row(void);
// Shown width in pixels: 320 or 256.
int width(void);
// The 8-bit pixels of a picture row (0 to ROWS - 1), x = 0 first. Every row
// of the last frame is whole, whatever its palette did.
const u8 *row8(int row);
// The 5-6-5 colour of an 8-bit pixel in the last frame's final colours.
u16 colour_of(u8 pixel);

// The shown picture (width() x ROWS) as 8-bit RGB rows.
std::vector<u8> rgb(int &w, int &h);
// Writes RGB rows as a PNG file; false when it cannot be written.
bool write_png(const char *path, int w, int h, const std::vector<u8> &rgb);

} // namespace picture
