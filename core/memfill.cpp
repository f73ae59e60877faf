// Word fill and copy routines. The 32-bit fill and copy move whole 64-byte
// blocks once the destination is on a block boundary; a block overwrites a
// whole cache line, so on a host that can claim a line without reading it,
// this is the place to do so (here the block is plain stores).

#include <cstring>

#include "core/kesu.h"

namespace {

constexpr int BLOCK_WORDS = 16; // 64 bytes

inline void put32(u32 *p, u32 v) { std::memcpy(p, &v, 4); }
inline bool on_block(const u32 *p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }

} // namespace

void memset32(u32 *dst, u32 value, int n)
{
    if (n <= 0) return;
    for (; n > 0 && !on_block(dst); n--) put32(dst++, value);
    for (; n >= BLOCK_WORDS; n -= BLOCK_WORDS, dst += BLOCK_WORDS)
        for (int i = 0; i < BLOCK_WORDS; i++) put32(dst + i, value);
    for (; n > 0; n--) put32(dst++, value);
}

void memset32_noalloc(u32 *dst, u32 value, int n)
{
    if (n <= 0) return;
    for (; n >= 8; n -= 8, dst += 8)
        for (int i = 0; i < 8; i++) put32(dst + i, value);
    for (; n > 0; n--) put32(dst++, value);
}

void memcpy32(u32 *dst, const u32 *src, int n)
{
    if (n <= 0) return;
    for (; n > 0 && !on_block(dst); n--) std::memcpy(dst++, src++, 4);
    for (; n >= BLOCK_WORDS; n -= BLOCK_WORDS, dst += BLOCK_WORDS, src += BLOCK_WORDS)
        std::memcpy(dst, src, BLOCK_WORDS * 4);
    if (n > 0) std::memcpy(dst, src, size_t(n) * 4);
}

void copy_words(u16 *dst, const u16 *src, int n)
{
    if (n <= 0) return;
    const bool aligned = ((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src)) & 3) == 0;
    if (!aligned) {
        for (int i = 0; i < n; i++) dst[i] = src[i];
        return;
    }
    const int pairs = n / 2;
    if (n >= 32) {
        memcpy32(reinterpret_cast<u32 *>(dst), reinterpret_cast<const u32 *>(src), pairs);
    } else {
        for (int i = 0; i < pairs; i++) std::memcpy(dst + 2 * i, src + 2 * i, 4);
    }
    if (n & 1) dst[n - 1] = src[n - 1];
}

void copy_be_words(u16 *dst, const u8 *src, int n)
{
    for (int i = 0; i < n; i++) dst[i] = u16(src[2 * i] << 8 | src[2 * i + 1]);
}
