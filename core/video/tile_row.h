#pragma once
// The tile-row writers of the line renderer and the fast renderer: the
// eight pixels of a tile row decoded from VRAM and put into a buffer of
// pixel bytes (the pixel byte: core/video/draw.h).
//
// A tile row is 4 bytes, two VRAM words; pixel 2k is the high nibble and
// pixel 2k + 1 the low nibble of the row's 68000 byte k. Read as one
// little-endian 32-bit value of the two host-order words, pixels 0-7 sit at
// bits 12, 8, 4, 0, 28, 24, 20, 16. Colour 0 is transparent.

#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/video/vdp.h"

static_assert(std::endian::native == std::endian::little,
              "tile rows are read as little-endian pairs of words");

// The row's 32-bit value; row is a VRAM word index (callers pass even ones).
inline u32 tile_row_load(int row)
{
    u32 v;
    std::memcpy(&v, &Kesu.vram[row & 0x7ffe], 4);
    return v;
}

// The eight pixels as the bytes of one 64-bit word, byte i = pixel i, or
// pixel 7 - i for a horizontal flip (chosen without a branch: flips vary
// from tile to tile).
inline u64 tile_row_bytes(u32 v, bool hflip)
{
    // Nibble j of v into byte j: pixels 3, 2, 1, 0, 7, 6, 5, 4.
    u64 t = (v | u64(v) << 16) & 0x0000ffff0000ffffull;
    t = (t | t << 8) & 0x00ff00ff00ff00ffull;
    t = (t | t << 4) & 0x0f0f0f0f0f0f0f0full;
    const u64 flipped = std::rotl(t, 32);          // pixels 7 to 0
    const u64 plain = __builtin_bswap64(flipped);  // pixels 0 to 7
    return hflip ? flipped : plain;
}

// 0xff in every byte of a pixel word whose pixel is non-zero, else 0.
inline u64 tile_row_opaque(u64 px)
{
    return (((px + 0x7f7f7f7f7f7f7f7full) & 0x8080808080808080ull) >> 7) * 0xff;
}

// The bits ORed into drawn pixels, as a pixel word: their byte eight times.
inline u64 tile_row_bits(u32 bits) { return u64(u8(bits)) * 0x0101010101010101ull; }

// Stores the pixels selected by `sel` (0xff bytes) as pixel | bits, leaving
// the other positions: one 8-byte read-modify-write whatever the mask of
// non-zero pixels, no test per pixel.
inline void tile_row_blend(u8 *dst, u64 px, u64 sel, u64 bits8)
{
    u64 d;
    std::memcpy(&d, dst, 8);
    d ^= (d ^ (px | bits8)) & sel;
    std::memcpy(dst, &d, 8);
}

#ifdef __SSE2__
// With SSE2 (baseline on x86-64) rows are expanded in a vector register,
// the vector unit doing the work beside the integer one. The row's four
// bytes in memory are its 68000 bytes 1, 0, 3, 2; interleaving each byte's
// high nibble then its low one gives the pixels as the byte pairs (2, 3)
// (0, 1) (6, 7) (4, 5), which one word shuffle puts in order; low then high
// gives (3, 2) (1, 0) (7, 6) (5, 4), which a shuffle turns into the flipped
// order 7 to 0. With `two`, rows in 32-bit lanes 0 and 1 come out as 16
// bytes, the second row's pixels in bytes 8-15.
inline __m128i tile_rows_pixels(__m128i rows, bool hflip, bool two)
{
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i lo = _mm_and_si128(rows, nibble), hi = _mm_and_si128(_mm_srli_epi16(rows, 4), nibble);
    __m128i px;
    if (hflip) {
        px = _mm_shufflelo_epi16(_mm_unpacklo_epi8(lo, hi), 0x4e);
        if (two) px = _mm_shufflehi_epi16(px, 0x4e);
    } else {
        px = _mm_shufflelo_epi16(_mm_unpacklo_epi8(hi, lo), 0xb1);
        if (two) px = _mm_shufflehi_epi16(px, 0xb1);
    }
    return px;
}

// The bytes d with the non-zero pixels of px put in, ORed with bits: a
// select by the mask of zero pixels, no test per pixel.
inline __m128i tile_rows_blend(__m128i d, __m128i px, __m128i bits)
{
    const __m128i keep = _mm_cmpeq_epi8(px, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, _mm_or_si128(px, bits)));
}
#endif

// Draws row value v at dst (dst[i] is position x + i); bits8 (tile_row_bits)
// is ORed into every stored pixel. Returns 1 when all eight pixels are 0.
inline int tile_row_put(u8 *dst, u32 v, u64 bits8, bool hflip)
{
    if (v == 0) return 1;
#ifdef __SSE2__
    const __m128i px = tile_rows_pixels(_mm_cvtsi32_si128(int(v)), hflip, false);
    const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(dst));
    const __m128i out = tile_rows_blend(d, px, _mm_cvtsi64_si128(s64(bits8)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), out);
#else
    const u64 px = tile_row_bytes(v, hflip);
    tile_row_blend(dst, px, tile_row_opaque(px), bits8);
#endif
    return 0;
}

// Draws rows v0 and v1 side by side at dst and dst + 8, with the same bits
// and flip (the columns of a sprite).
inline void tile_row_put_pair(u8 *dst, u32 v0, u32 v1, u64 bits8, bool hflip)
{
    if ((v0 | v1) == 0) return;
#ifdef __SSE2__
    const __m128i rows = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(v0)), _mm_cvtsi32_si128(int(v1)));
    const __m128i px = tile_rows_pixels(rows, hflip, true);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
    const __m128i out = tile_rows_blend(d, px, _mm_set1_epi64x(s64(bits8)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), out);
#else
    tile_row_put(dst, v0, bits8, hflip);
    tile_row_put(dst + 8, v1, bits8, hflip);
#endif
}

// Draws only the first `count` (1-7) positions of the row, non-zero pixels
// only (in drawing order, after the flip).
inline void tile_row_put_first(u8 *dst, u32 v, u64 bits8, int count, bool hflip)
{
    const u64 px = tile_row_bytes(v, hflip);
    tile_row_blend(dst, px, tile_row_opaque(px) & ((u64(1) << (8 * count)) - 1), bits8);
}
