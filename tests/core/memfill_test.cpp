// Word fill and copy routines: exact extents at every alignment, including
// counts of zero or less.

#include <gtest/gtest.h>

#include <vector>

#include "core/kesu.h"

namespace {

// No source word equals this value: those of the copy test are four equal bytes plus 7, such as
// 0x01010108 for i = 1.
constexpr u32 GUARD = 0xdeadbeef;

// A 64-byte aligned buffer of guard words with room on both sides.
struct word_buffer {
    // The deepest write ends before word 174 (8 + 16 + 150), so a modest overrun still lands
    // inside the buffer, where it can be detected.
    alignas(64) u32 words[256];
    word_buffer() { std::fill(std::begin(words), std::end(words), GUARD); }
    size_t count(u32 v) const { return size_t(std::count(std::begin(words), std::end(words), v)); }
};

TEST(word_fill, fills_exactly_n_words_at_any_offset)
{
    using fill_fn = void (*)(u32 *, u32, int);
    for (fill_fn fill : {fill_fn(memset32), fill_fn(memset32_noalloc)}) {
        for (int offset : {0, 1, 15, 16, 17}) {
            for (int n : {-5, 0, 1, 5, 8, 15, 16, 24, 33, 100}) {
                word_buffer b;
                fill(b.words + 8 + offset, 0x11223344, n);
                const size_t filled = size_t(std::max(n, 0));
                // The count spans the whole buffer, while the two guard checks pin the edges:
                // offset 17 with n 33 fills words 25 to 57, leaving 24 and 58 as guards.
                EXPECT_EQ(b.count(0x11223344), filled) << "offset " << offset << " n " << n;
                EXPECT_EQ(b.words[8 + offset - 1], GUARD);
                // Indexing by the clamped count keeps a negative n from pointing at a word before
                // the destination.
                EXPECT_EQ(b.words[8 + offset + filled], GUARD);
            }
        }
    }
}

TEST(word_copy, copies_exactly_n_words)
{
    std::vector<u32> src(200);
    // Each word differs from the others, so a copy that is shifted by even one word fails the
    // comparison.
    for (size_t i = 0; i < src.size(); i++) src[i] = u32(i * 0x01010101u + 7);
    for (int offset : {0, 1, 3, 16}) {
        for (int n : {0, -1, 1, 15, 16, 17, 40, 150}) {
            word_buffer b;
            memcpy32(b.words + 8 + offset, src.data() + 1, n);
            for (int i = 0; i < std::max(n, 0); i++) ASSERT_EQ(b.words[8 + offset + i], src[size_t(i) + 1]);
            EXPECT_EQ(b.words[8 + offset - 1], GUARD);
            EXPECT_EQ(b.words[8 + offset + std::max(n, 0)], GUARD) << "offset " << offset << " n " << n;
        }
    }
}

TEST(word_copy, sixteen_bit_words_aligned_or_not)
{
    // With the arrays 4-byte aligned, an odd index is only 2-byte aligned; {2, 1, 20} therefore
    // pairs an aligned destination with an unaligned source.
    alignas(4) u16 src[80], dst[80];
    for (int i = 0; i < 80; i++) src[i] = u16(0x1000 + i);
    struct { int dst_at, src_at, n; } cases[] = {
        {0, 0, 33}, // 16 pairs by 32-bit moves, then the last word
        {0, 0, 31}, // below 32: pairs in a loop
        {0, 0, 64},
        {1, 0, 33}, // destination only 2-byte aligned: word by word
        {2, 1, 20},
        {0, 0, 0},
        {0, 0, -3},
    };
    for (auto c : cases) {
        std::fill(std::begin(dst), std::end(dst), 0xffff);
        copy_words(dst + c.dst_at, src + c.src_at, c.n);
        for (int i = 0; i < 80; i++) {
            // For {1, 0, 33} this holds for i from 1 to 33; for n = -3 it holds nowhere, so all of
            // dst must keep 0xffff.
            const bool inside = i >= c.dst_at && i < c.dst_at + c.n;
            EXPECT_EQ(dst[i], inside ? src[c.src_at + i - c.dst_at] : 0xffff) << i << " n " << c.n;
        }
    }

    const u8 be[] = {0x12, 0x34, 0xab, 0xcd};
    u16 words[2];
    // The count is in 16-bit words, so 2 consumes all four bytes.
    copy_be_words(words, be, 2);
    EXPECT_EQ(words[0], 0x1234);
    EXPECT_EQ(words[1], 0xabcd);
}

} // namespace
