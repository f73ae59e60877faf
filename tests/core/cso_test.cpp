// The file layer's CSO kind on images made by the test writer: every block
// form and index shift, seeks, and damaged headers, indexes and blocks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/file.h"
#include "tests/core/cso_writer.h"
#include "tests/core/file_fixture.h"

namespace {

// Each test builds a CSO image in memory, damages or patches some of its bytes where the case
// calls for it, writes it to a temporary directory and reads it back through the KesuFile calls.
// What comes back is compared with the plain bytes the image was made from, and failures are also
// checked by the text they log. Open failures are expected to give a null file, while a bad block
// is expected to show up only when a read reaches it, as a short count.
constexpr u32 BLOCK = 2048;

// Text with runs of noise; the writer stores every third block of it.
std::vector<u8> test_image(u32 blocks) { return test_bytes(size_t(blocks) * BLOCK, 9); }
// Blocks 2, 5, 8 and so on are stored, so blocks 0 and 1 are deflated in images made with this
// rule.
bool every_third_stored(u32 b) { return b % 3 == 2; }

// The log is captured and dropped here, so a test that starts its own capture afterwards sees only
// what its reads write. The caller checks for null and closes the file.
kesu_file *open_image(const temp_dir &dir, const std::vector<u8> &bytes, const char *name = "image.cso")
{
    write_file(dir.file(name), bytes);
    log_capture log;
    kesu_file *f = KesuFileOpen(dir.file(name).c_str());
    log.take();
    return f;
}

// A failed or empty read gives an empty vector, so a short read shows up as a size mismatch. The
// position goes through int: 0xfffffff0 arrives at the seek as -16.
std::vector<u8> read_at(kesu_file *f, u32 position, u32 count)
{
    std::vector<u8> got(count);
    KesuFileSeek(f, int(position), SEEK_SET);
    int n = KesuFileRead(got.data(), count, f);
    got.resize(n > 0 ? size_t(n) : 0);
    return got;
}

// There is no range check; at + n must stay within v.
std::vector<u8> slice(const std::vector<u8> &v, size_t at, size_t n) { return {v.begin() + at, v.begin() + at + n}; }

TEST(CsoFile, ReadsEveryBlockFormAndIndexShift)
{
    struct form_case { const char *what; int align; cso_store_rule store; };
    const form_case cases[] = {
        {"deflated", 0, [](u32) { return false; }},
        {"stored", 0, [](u32) { return true; }},
        {"every third stored, shift 2", 2, every_third_stored},
        {"every third stored, shift 11", 11, every_third_stored},
        {"alternating, shift 5", 5, [](u32 b) { return b % 2 == 0; }},
    };
    const std::vector<u8> image = test_image(9);
    for (const form_case &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_file(dir.file("GAME.CSO"), cso_write(image, c.align, c.store).bytes);
        log_capture log;
        kesu_file *f = KesuFileOpen(dir.file("GAME.CSO").c_str());
        // Nine blocks take ten index entries of 4 bytes, because a block's length is the distance
        // to the next entry and the last block needs one too.
        EXPECT_EQ(log.take(), "00000:000: allocated " + std::to_string(sizeof(cso_file) + 10 * 4) +
                                  " bytes for CSO struct\n");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, KFILE_CSO);
        EXPECT_EQ(f->size, image.size());

        // Whole blocks straight into the buffer, then pieces that start and
        // end inside blocks.
        EXPECT_EQ(read_at(f, 0, u32(image.size())), image);
        std::vector<u8> pieces;
        KesuFileSeek(f, 0, SEEK_SET);
        std::vector<u8> buf(1000);
        // 1000 does not divide 2048, so the third read, bytes 2000 to 2999, runs from block 0 into
        // block 1. The last read is a short one of 432 bytes, and the 0 after it ends the loop.
        for (int n; (n = KesuFileRead(buf.data(), 1000, f)) > 0;) pieces.insert(pieces.end(), buf.begin(), buf.begin() + n);
        EXPECT_EQ(pieces, image);
        // Eight bytes come from the end of block 0 and two from the start of block 1.
        EXPECT_EQ(read_at(f, 2040, 10), slice(image, 2040, 10));
        // Covers the tail of block 3, all of blocks 4 and 5, and the first five bytes of block 6.
        EXPECT_EQ(read_at(f, 3 * BLOCK + 5, 3 * BLOCK), slice(image, 3 * BLOCK + 5, 3 * BLOCK));
        // At and past the image's end nothing comes; across it, the rest.
        EXPECT_EQ(read_at(f, u32(image.size()) - 100, 4096), slice(image, image.size() - 100, 100));
        EXPECT_EQ(read_at(f, u32(image.size()), 10).size(), 0u);
        EXPECT_EQ(read_at(f, 0xfffffff0, 4096).size(), 0u);
        EXPECT_EQ(KesuFileClose(f), 0);
    }
}

TEST(CsoFile, SeeksMoveTheReadPositionOnly)
{
    temp_dir dir;
    const std::vector<u8> image = test_image(6);
    kesu_file *f = open_image(dir, cso_write(image, 0, every_third_stored).bytes);
    ASSERT_NE(f, nullptr);
    std::vector<u8> buf(BLOCK);
    EXPECT_EQ(KesuFileSeek(f, 0x300, SEEK_SET), 0x300);
    EXPECT_EQ(KesuFileRead(buf.data(), 0x800, f), 0x800);
    // The read moved the position from 0x300 to 0xb00, and the relative seek adds 0x130 to that,
    // giving 0xc30.
    EXPECT_EQ(KesuFileSeek(f, 0x130, SEEK_CUR), 0x300 + 0x930);
    EXPECT_EQ(KesuFileSeek(f, 0, SEEK_END), int(image.size()));
    EXPECT_EQ(KesuFileSeek(f, -int(BLOCK), SEEK_END), int(image.size() - BLOCK));
    // An unknown origin leaves the position alone and returns it.
    EXPECT_EQ(KesuFileSeek(f, 0x1234, 7), int(image.size() - BLOCK));
    // The caller's size field is not the layer's: a seek from the end still
    // uses the image's size after it was replaced.
    f->size = 3;
    EXPECT_EQ(KesuFileSeek(f, 0, SEEK_END), int(image.size()));
    // A negative position is accepted and returned as it is; the read from there gives 0 bytes,
    // not an error.
    EXPECT_EQ(KesuFileSeek(f, -5, SEEK_SET), -5);
    EXPECT_EQ(KesuFileRead(buf.data(), 10, f), 0);
    KesuFileClose(f);
}

TEST(CsoFile, KeepsTheLastCompressedBlock)
{
    temp_dir dir;
    const std::vector<u8> image = test_image(12);
    cso_image c = cso_write(image, 0, every_third_stored);
    kesu_file *f = open_image(dir, c.bytes);
    ASSERT_NE(f, nullptr);
    // Block 1 is deflated under this rule, so even a ten-byte read has to fetch its compressed
    // data.
    EXPECT_EQ(read_at(f, BLOCK + 10, 10), slice(image, BLOCK + 10, 10));
    // With the file gone, reads inside the cached block 1 still work from
    // its compressed bytes; a block far from it needs the file.
    ASSERT_EQ(truncate(dir.file("image.cso").c_str(), 0), 0);
    // Ends exactly at the block's last byte, 1000 + 1048 = 2048, so block 2 is not needed.
    EXPECT_EQ(read_at(f, BLOCK + 1000, 1048), slice(image, BLOCK + 1000, 1048));
    log_capture log;
    EXPECT_EQ(read_at(f, 10 * BLOCK, 10).size(), 0u);
    EXPECT_NE(log.take().find("cso: read failed"), std::string::npos);
    KesuFileClose(f);
}

TEST(CsoFile, RefusesBadHeadersAndIndexes)
{
    const std::vector<u8> good = cso_write(test_image(4), 0, every_third_stored).bytes;
    using patch = std::function<void(std::vector<u8> &)>;
    struct refusal { const char *what; patch damage; const char *log; };
    // The expected text is the whole log. Header faults are reported with no allocation line
    // before them; the cut index is found only after the struct is allocated, and it keeps four of
    // the five entries that four blocks need.
    const refusal cases[] = {
        {"wrong magic", [](std::vector<u8> &v) { v[3] = 'Z'; }, "00000:000: cso: bad header\n"},
        {"block size 4096", [](std::vector<u8> &v) { cso_put_u32(v, 16, 4096); },
         "00000:000: cso: bad block size (4096)\n"},
        {"header cut", [](std::vector<u8> &v) { v.resize(20); }, "00000:000: cso: bad header\n"},
        {"index cut", [](std::vector<u8> &v) { v.resize(24 + 4 * 4); },
         "00000:000: allocated 6204 bytes for CSO struct\n00000:000: cso: premature EOF\n"},
        // Only the low 32 bits would leave 8 KB.
        {"size beyond 4 GB", [](std::vector<u8> &v) { cso_put_u32(v, 12, 1); },
         "00000:000: cso: image of 4294975488 bytes, beyond 4 GB\n"},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::vector<u8> bytes = good;
        c.damage(bytes);
        write_file(dir.file("bad.cso"), bytes);
        log_capture log;
        EXPECT_EQ(KesuFileOpen(dir.file("bad.cso").c_str()), nullptr);
        EXPECT_EQ(log.take(), c.log);
    }
}

TEST(CsoFile, ADamagedBlockEndsTheRead)
{
    const std::vector<u8> image = test_image(4);
    char at[16];
    struct damage_case {
        const char *what;
        std::function<void(cso_image &)> damage;
        const char *log;  // with %llx for block 1's file offset; "" for none
    };
    // Works on images with shift 0, where an entry is the plain file offset, and a clear top bit
    // marks the block as deflated. Entry 2 is also where block 1 ends, so changing it changes
    // block 1's length.
    auto index_entry = [](cso_image &c, u32 b, u32 value) { cso_put_u32(c.bytes, c.index_offset(b), value); };
    const damage_case cases[] = {
        {"garbage in the deflate data",
         [](cso_image &c) { std::memset(&c.bytes[c.block_offset[1]], 0xff, 16); },
         "cso: uncompress failed @ %08llx with -3"},
        {"index entries inverted",
         [&](cso_image &c) { index_entry(c, 2, u32(c.block_offset[1] - 1)); }, "cso: bad block length @ %08llx"},
        {"compressed length beyond the buffer",
         [&](cso_image &c) { index_entry(c, 2, u32(c.block_offset[1] + 4097)); }, "cso: bad block length @ %08llx"},
        {"block that decodes short",
         [&](cso_image &c) {
             // The stream is valid but ends after 1000 of the 2048 bytes. The index still gives
             // the old length, so the decoder meets the end of the stream early, which zlib
             // reports as 1.
             std::vector<u8> short_block = cso_deflate_raw(image.data() + BLOCK, 1000);
             std::memcpy(&c.bytes[c.block_offset[1]], short_block.data(), short_block.size());
         },
         "cso: uncompress failed @ %08llx with 1"},
        {"block that decodes long",
         [&](cso_image &c) {
             std::vector<u8> long_block = cso_deflate_raw(image.data() + BLOCK, 2100);
             // The longer stream may run over block 2's data but must not reach block 3. Block 2
             // can be spoiled because the read stops at block 1.
             ASSERT_LE(long_block.size(), c.block_length[1] + c.block_length[2]);
             std::memcpy(&c.bytes[c.block_offset[1]], long_block.data(), long_block.size());
             // Moves block 1's end to the end of the new stream, so the failure comes from 2100
             // bytes not fitting in a 2048-byte block and not from cut input.
             index_entry(c, 2, u32(c.block_offset[1] + long_block.size()));
         },
         "cso: uncompress failed @ %08llx with -5"},
        {"file ends inside the block",
         [](cso_image &c) { c.bytes.resize(c.block_offset[1] + c.block_length[1] / 2); },
         "cso: read failed @ %08llx"},
    };
    for (const damage_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Blocks 1 and 2 are deflated, so each case strikes a compressed block that has a good
        // stored one before it.
        cso_image cso = cso_write(image, 0, [](u32 b) { return b == 0 || b == 3; });
        const u64 block1 = cso.block_offset[1];
        c.damage(cso);
        temp_dir dir;
        kesu_file *f = open_image(dir, cso.bytes);
        ASSERT_NE(f, nullptr);

        log_capture log;
        // Block 0 is still delivered, and nothing after the bad block is, although block 3 is
        // intact.
        EXPECT_EQ(read_at(f, 0, u32(image.size())), slice(image, 0, BLOCK));
        std::snprintf(at, sizeof at, "%08llx", (unsigned long long)block1);
        std::string want = c.log;
        want.replace(want.find("%08llx"), 6, at);
        EXPECT_EQ(log.take(), "00000:000: " + want + "\n");
        // A read from inside block 0 stops at the same place.
        EXPECT_EQ(read_at(f, 100, 2 * BLOCK), slice(image, 100, BLOCK - 100));
        KesuFileClose(f);
    }
}

TEST(CsoFile, AFailedBlockReadDropsTheCachedBlock)
{
    // Blocks 1 and 2 are deflated; the file ends inside block 2's data.
    const std::vector<u8> image = test_image(3);
    cso_image cso = cso_write(image, 0, [](u32 b) { return b == 0; });
    cso.bytes.resize(cso.block_offset[2] + 10);
    temp_dir dir;
    kesu_file *f = open_image(dir, cso.bytes);
    ASSERT_NE(f, nullptr);
    log_capture log;
    EXPECT_EQ(read_at(f, BLOCK, 10), slice(image, BLOCK, 10));
    EXPECT_EQ(read_at(f, 2 * BLOCK, 10).size(), 0u);  // overwrites the compressed buffer in part
    // The failed read left block 2's first bytes over block 1's compressed data. Block 1 has to be
    // fetched from the file again; decoding what the buffer holds would give wrong bytes or an
    // error.
    EXPECT_EQ(read_at(f, BLOCK + 20, 10), slice(image, BLOCK + 20, 10));
    log.take();
    KesuFileClose(f);
}

TEST(CsoFile, BlockOffsetsGoBeyondFourGigabytes)
{
    // Shift 8: block 0's data at 4 GB + 256. A 32-bit offset would land on
    // the decoy block at 256.
    const std::vector<u8> image = test_image(1);
    // Made from another seed than the image, so reading the wrong offset shows up as different
    // bytes.
    const std::vector<u8> decoy = test_bytes(BLOCK, 77);
    const u64 far = (u64(1) << 32) + 256;
    std::vector<u8> head = cso_write(image, 8, [](u32) { return true; }).bytes;
    // Keeps the 24-byte header and the two index entries and drops the writer's block data, so
    // that the decoy lands at offset 256.
    head.resize(256);
    // The entry is 0x1000001 with the top bit set for a stored block; shifted left by 8 it gives 4
    // GB + 256. The next entry is 8 higher, and 8 * 256 = 2048 is the block's length.
    cso_put_u32(head, 24, u32(far >> 8) | 0x80000000u);
    cso_put_u32(head, 28, u32((far + BLOCK) >> 8));
    head.insert(head.end(), decoy.begin(), decoy.end());

    temp_dir dir;
    const std::string path = dir.file("far.cso");
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Seeking past the end before writing leaves a hole, so on a file system with sparse files the
    // 4 GB take almost no space.
    bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
                   fseeko(out, off_t(far), SEEK_SET) == 0 &&
                   std::fwrite(image.data(), 1, BLOCK, out) == BLOCK;
    // Closing comes first in the expression so that the file is closed even after a failed write,
    // and its result counts because buffered data may only be written then.
    written = std::fclose(out) == 0 && written;
    if (!written) GTEST_SKIP() << "no sparse file of 4 GB here";

    log_capture log;
    kesu_file *f = KesuFileOpen(path.c_str());
    log.take();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_at(f, 0, BLOCK), image);
    KesuFileClose(f);
}

}  // namespace
