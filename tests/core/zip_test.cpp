// The ZIP reader and the file layer's ZIP kind, on archives made by the zip
// tool, intact and with damage patched into them.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/kesu.h"
#include "core/zip.h"
#include "tests/core/file_fixture.h"

namespace {

u32 get32(const std::vector<u8> &v, size_t at) { return zip_read_u32(v.data() + at); }
// ZIP fields are little-endian, so the low byte goes first: 0x1234 is stored as 34 12. The vector
// is not grown; at + 1 must lie inside it.
void put16(std::vector<u8> &v, size_t at, u32 x)
{
    v[at] = u8(x);
    v[at + 1] = u8(x >> 8);
}
void put32(std::vector<u8> &v, size_t at, u32 x)
{
    put16(v, at, x & 0xffff);
    put16(v, at + 2, x >> 16);
}

// Places in an archive without a comment: the end record and the first
// central directory entry.
size_t ecd_at(const std::vector<u8> &z) { return z.size() - 22; }
// The end record is 22 bytes long without a comment, and its field at offset 16 holds the file
// offset of the central directory. Both helpers point elsewhere once a comment has been appended.
size_t first_cd_entry(const std::vector<u8> &z) { return get32(z, ecd_at(z) + 16); }

// Reads until a call returns 0 or less, so the end and an error look alike here; callers tell them
// apart with zip_stream_error or by comparing the bytes.
std::vector<u8> read_stream(zip_entry_stream *s, u32 piece)
{
    std::vector<u8> out, buf(piece);
    for (int n; (n = zip_stream_read(s, buf.data(), piece)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

std::vector<u8> slice(const std::vector<u8> &v, size_t at, size_t n) { return {v.begin() + at, v.begin() + at + n}; }

TEST(ZipReader, WalksAndReadsEveryEntryOfStoredAndDeflatedArchives)
{
    struct entry { const char *name; std::vector<u8> data; };
    const std::vector<entry> entries = {
        {"first.txt", test_bytes(300, 1)},
        {"dir/second.bin", test_bytes(40000, 2)},
        {"third.gen", test_bytes(70001, 3)},
    };
    for (const char *option : {"-0", "-9"}) {
        SCOPED_TRACE(option);
        temp_dir dir;
        std::filesystem::create_directory(dir.file("dir"));
        std::vector<std::string> names;
        for (const entry &e : entries) {
            write_file(dir.file(e.name), e.data);
            names.push_back(e.name);
        }
        // Names go to the tool in the order of entries, which is the order the walk below expects.
        zip_files(dir, "a.zip", option, names);

        zip_archive *a = zip_open_archive(dir.file("a.zip").c_str());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->total_entries, entries.size());
        for (const entry &want : entries) {
            zip_entry *e = zip_next_entry(a);
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->name, want.name);
            EXPECT_EQ(e->uncompressed_size, want.data.size());
            EXPECT_EQ(e->method, option[1] == '0' ? 0 : 8);
            // Each stream opens the archive afresh once the first took its file.
            zip_entry_stream *s = zip_open_entry_stream(a, e);
            ASSERT_NE(s, nullptr);
            // Pieces of 1000 bytes cover an entry shorter than one piece (300), an exact multiple
            // (40000) and one with a single byte left over (70001).
            EXPECT_EQ(read_stream(s, 1000), want.data);
            EXPECT_EQ(zip_stream_error(s), ZIP_STREAM_END);
            EXPECT_EQ(zip_stream_tell(s), int(want.data.size()));
            // A stored seek positions the file; a deflated one re-inflates.
            EXPECT_EQ(zip_stream_seek(s, int(want.data.size() / 3), SEEK_SET), int(want.data.size() / 3));
            std::vector<u8> rest = read_stream(s, 777);
            EXPECT_EQ(rest, slice(want.data, want.data.size() / 3, want.data.size() - want.data.size() / 3));
            zip_stream_close(s);
        }
        EXPECT_EQ(zip_next_entry(a), nullptr);
        zip_close_archive(a);
    }
}

TEST(ZipReader, FindsTheEndRecordBehindAComment)
{
    struct comment_case { size_t length; std::vector<std::string> retries; };
    // The record starts 22 bytes plus the comment length before the end. For 2000 that is 2022,
    // which a 2048-byte window holds. For 65535 it is 65557, so even 65536 misses the first 21
    // bytes of the record, and the last window is exactly 65557 instead of another doubling.
    const comment_case cases[] = {
        {0, {}},
        {2000, {"2048"}},
        // The longest comment: the search reads the whole possible tail once.
        {65535, {"2048", "4096", "8192", "16384", "32768", "65536", "65557"}},
    };
    for (const comment_case &c : cases) {
        SCOPED_TRACE(c.length);
        temp_dir dir;
        const std::vector<u8> data = test_bytes(5000, 4);
        write_file(dir.file("game.bin"), data);
        zip_files(dir, "a.zip", "-9", {"game.bin"});
        std::vector<u8> z = read_bytes(dir.file("a.zip"));
        // The length field at offset 20 has to be patched before the comment is appended, because
        // ecd_at counts back 22 bytes from the end of the vector.
        put16(z, ecd_at(z) + 20, u32(c.length));
        // Lower-case letters cannot form the record's signature, which starts with PK, so the
        // search meets no false record inside the comment.
        for (size_t i = 0; i < c.length; i++) z.push_back(u8('a' + i % 26));
        write_file(dir.file("a.zip"), z);

        testing::internal::CaptureStdout();
        kesu_file *f = KesuFileOpen(dir.file("a.zip").c_str());
        std::string out = testing::internal::GetCapturedStdout();
        std::string want;
        for (const std::string &r : c.retries) want += "Retry reading of zip ecd for " + r + " bytes\n";
        EXPECT_EQ(out, want);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, KFILE_ZIP);
        std::vector<u8> got(data.size());
        EXPECT_EQ(KesuFileRead(got.data(), u32(got.size()), f), int(data.size()));
        EXPECT_EQ(got, data);
        KesuFileClose(f);
    }
}

// Each case builds a fresh archive with one 3000-byte entry, patches it and opens it through the
// file layer. Damage to the end record makes the archive open as a plain file; damage to the
// directory entry gives no file at all. Either way the reader's message must be on stdout.
TEST(ZipReader, RefusesDamagedArchivesWithItsMessage)
{
    using patch = std::function<void(std::vector<u8> &)>;
    struct refusal {
        const char *what;
        const char *option;   // how the archive is made
        patch damage;
        const char *message;  // after "<path>: "
        bool opens_as_plain;  // the archive itself was refused
        int retries = 0;      // messages of a widened end record search
        // The file layer's log line when no entry opens.
        const char *logged = "zip: entry game.bin cannot be read";
    };
    // Makes a patch that overwrites 1, 2 or 4 bytes of the first central directory entry. The
    // entry is located when the patch runs, as its place depends on the archive; the arguments are
    // captured by value because the lambda outlives this call.
    auto cd_field = [](size_t offset, u32 value, int width) {
        return [=](std::vector<u8> &z) {
            size_t at = first_cd_entry(z) + offset;
            if (width == 1)
                z[at] = u8(value);
            else if (width == 2)
                put16(z, at, value);
            else
                put32(z, at, value);
        };
    };
    // Offsets into the end record: 4 disk number, 8 and 10 entry counts, 12 directory size, 16
    // directory offset. Into a directory entry: 6 version needed, 7 its system byte, 10 method, 20
    // compressed size, 28 name length, 42 local header offset. The version case writes 45 as two
    // bytes, so the system byte is 0 and cannot cause the refusal. A local header placed 10 bytes
    // before the directory has less room than the 30 bytes it needs.
    const refusal cases[] = {
        {"a 10-byte file", "-9", [](std::vector<u8> &z) { z.assign(10, 'P'); },
         "ERROR_CORRUPT: Reading ECD (end of central directory)", true},
        {"no end record", "-9", [](std::vector<u8> &z) { z.assign(1500, 0); },
         "ERROR_CORRUPT: Reading ECD (end of central directory)", true, 1},
        // The search never reads more than a record with the longest comment.
        {"no end record in a large file", "-9", [](std::vector<u8> &z) { z.assign(200000, 0); },
         "ERROR_CORRUPT: Reading ECD (end of central directory)", true, 7},
        {"no entries", "-9", [](std::vector<u8> &z) { put16(z, ecd_at(z) + 8, 0), put16(z, ecd_at(z) + 10, 0); },
         "ERROR_UNSUPPORTED: Cannot span disks", true},
        {"two disks", "-9", [](std::vector<u8> &z) { put16(z, ecd_at(z) + 4, 1); },
         "ERROR_UNSUPPORTED: Cannot span disks", true},
        {"directory after the end record", "-9", [](std::vector<u8> &z) { put32(z, ecd_at(z) + 16, u32(z.size())); },
         "ERROR_CORRUPT: Seeking to central directory", true},
        {"directory running into the end record", "-9",
         [](std::vector<u8> &z) { put32(z, ecd_at(z) + 12, get32(z, ecd_at(z) + 12) + 1); },
         "ERROR_CORRUPT: Reading central directory", true},
        {"directory size beyond the file", "-9", [](std::vector<u8> &z) { put32(z, ecd_at(z) + 12, 0xfffffff0); },
         "ERROR_CORRUPT: Reading central directory", true},
        {"name past the directory", "-9", cd_field(28, 0xffff, 2),
         "ERROR_CORRUPT: Invalid filename length in directory", false, 0, "zip: damaged central directory"},
        {"stored sizes differ", "-0", cd_field(20, 1000, 4),
         "ERROR_CORRUPT: Wrong uncompressed size in store compression", false},
        {"version needed 45", "-9", cd_field(6, 45, 2), "ERROR_UNSUPPORTED: Version too new", false},
        {"system byte set", "-9", cd_field(7, 3, 1), "ERROR_UNSUPPORTED: OS not supported", false},
        {"method 12", "-9", cd_field(10, 12, 2), "ERROR_UNSUPPORTED: Compression method unsupported", false},
        {"local header past the directory", "-9", cd_field(42, 0x7fff0000, 4),
         "ERROR_CORRUPT: Seeking to header", false},
        {"local header against the directory", "-9",
         [](std::vector<u8> &z) { put32(z, first_cd_entry(z) + 42, u32(first_cd_entry(z) - 10)); },
         "ERROR_CORRUPT: Reading header", false},
        {"compressed data past the directory", "-9", cd_field(20, 0x10000000, 4),
         "ERROR_CORRUPT: Seeking to compressed data", false},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_file(dir.file("game.bin"), test_bytes(3000, 5));
        zip_files(dir, "bad.zip", c.option, {"game.bin"});
        std::vector<u8> z = read_bytes(dir.file("bad.zip"));
        c.damage(z);
        write_file(dir.file("bad.zip"), z);

        // The reader prints to stdout, the file layer to the log; both are caught around the open
        // alone and ended before the checks.
        testing::internal::CaptureStdout();
        log_capture log;
        kesu_file *f = KesuFileOpen(dir.file("bad.zip").c_str());
        const std::string logged = log.take_lines();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(dir.file("bad.zip") + ": " + c.message + "\n"), std::string::npos) << out;
        int retries = 0;
        for (size_t at = 0; (at = out.find("Retry reading", at)) != std::string::npos; at++) retries++;
        EXPECT_EQ(retries, c.retries) << out;
        // The 1500 zero bytes exceed the first window but fit in 2048, so one widening has covered
        // the whole file.
        if (c.retries == 1) {
            EXPECT_NE(out.find("for 2048 bytes"), std::string::npos);
        }
        if (c.retries == 7) {
            // The refusal follows the 65557 line directly, so even a 200000-byte file gets no
            // wider search.
            EXPECT_NE(out.find("for 65557 bytes\n" + dir.file("bad.zip")), std::string::npos);
        }
        if (c.opens_as_plain) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->kind, KFILE_PLAIN);
            EXPECT_EQ(f->size, z.size());
            KesuFileClose(f);
        } else {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(logged, std::string(c.logged) + "\n");
        }
    }
}

int notices;
void count_notice(const char *text)
{
    EXPECT_STREQ(text, "Decompressing data...");
    notices++;
}

TEST(ZipFile, SeeksFarIntoALargeEntry)
{
    // 8 MB, so that targets on both sides of the 6 MB notice limit lie inside the entry.
    const std::vector<u8> data = test_bytes(8 << 20, 6);
    temp_dir dir;
    write_file(dir.file("big.bin"), data);
    for (const char *option : {"-9", "-0"}) {
        SCOPED_TRACE(option);
        zip_files(dir, std::string("big") + option + ".zip", option, {"big.bin"});
        kesu_file *f = KesuFileOpen(dir.file(std::string("big") + option + ".zip").c_str());
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->size, data.size());

        struct step { int offset, whence, position; bool notice; };
        // The steps depend on their order and on the 4096 bytes read after each successful seek:
        // 100000 on from 7004096 gives 7104096, and 4000000 back from 7108192 gives 3108192.
        // Seeking from the end is refused with -1.
        const step steps[] = {
            {7000000, SEEK_SET, 7000000, true},    // more than 6 MB ahead
            {5000000, SEEK_SET, 5000000, false},   // not beyond 6 MB: no notice test
            {8000000, SEEK_SET, 8000000, false},   // under 6 MB ahead
            {7000000, SEEK_SET, 7000000, true},    // back, from the start again
            {100000, SEEK_CUR, 7104096, false},
            {-4000000, SEEK_CUR, 3108192, false},
            {0, SEEK_END, -1, false},
        };
        KesuMessage = count_notice;
        for (const step &s : steps) {
            SCOPED_TRACE(s.offset);
            notices = 0;
            ASSERT_EQ(KesuFileSeek(f, s.offset, s.whence), s.position);
            EXPECT_EQ(notices, s.notice ? 1 : 0);
            if (s.position < 0) continue;
            std::vector<u8> got(4096);
            ASSERT_EQ(KesuFileRead(got.data(), 4096, f), 4096);
            EXPECT_EQ(got, slice(data, s.position, 4096));
        }
        // The hook is global, so it is cleared before the reads below and the next archive's open
        // can reach the counter.
        KesuMessage = nullptr;

        // The end of the entry gives only what is left.
        ASSERT_EQ(KesuFileSeek(f, int(data.size()) - 100, SEEK_SET), int(data.size()) - 100);
        std::vector<u8> tail(1000);
        EXPECT_EQ(KesuFileRead(tail.data(), 1000, f), 100);
        tail.resize(100);
        EXPECT_EQ(tail, slice(data, data.size() - 100, 100));
        EXPECT_EQ(KesuFileClose(f), 0);
    }
}

// Reads everything in 64 KB pieces; the counts of the reads.
std::vector<int> read_counts(kesu_file *f, std::vector<u8> &out, int reads)
{
    std::vector<int> counts;
    std::vector<u8> buf(65536);
    // Goes on after an error or the end, so the caller sees what later reads return. Counts of 0
    // and -1 are recorded but add nothing to out.
    for (int i = 0; i < reads; i++) {
        int n = KesuFileRead(buf.data(), u32(buf.size()), f);
        counts.push_back(n);
        if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return counts;
}

TEST(ZipFile, CorruptOrShortDataFailTheRead)
{
    const std::vector<u8> data = test_bytes(300000, 7);
    struct damage_case { const char *what; std::function<void(std::vector<u8> &)> damage; };
    // The compressed data start behind the 30-byte local header and the 8 characters of game.bin,
    // so the garbage lies 40000 bytes into them. Offset 24 is the uncompressed size, raised by
    // 1000; offset 20 is the compressed size, halved.
    const damage_case cases[] = {
        {"garbage in the compressed data", [](std::vector<u8> &z) { std::memset(&z[30 + 8 + 40000], 0xff, 64); }},
        {"entry declared longer than its data",
         [](std::vector<u8> &z) { put32(z, first_cd_entry(z) + 24, get32(z, first_cd_entry(z) + 24) + 1000); }},
        {"compressed data cut short",
         [](std::vector<u8> &z) { put32(z, first_cd_entry(z) + 20, get32(z, first_cd_entry(z) + 20) / 2); }},
    };
    for (const damage_case &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_file(dir.file("game.bin"), data);
        zip_files(dir, "a.zip", "-9", {"game.bin"});
        std::vector<u8> z = read_bytes(dir.file("a.zip"));
        c.damage(z);
        write_file(dir.file("a.zip"), z);

        kesu_file *f = KesuFileOpen(dir.file("a.zip").c_str());
        ASSERT_NE(f, nullptr);
        std::vector<u8> got;
        // Eight reads could hold 524288 bytes, well over the entry's 300000, so a stream that
        // started over would show up in got.
        std::vector<int> counts = read_counts(f, got, 8);
        // Fewer bytes than the entry holds, then errors: no rewind that would
        // deliver the entry's start again.
        EXPECT_LT(got.size(), f->size);
        EXPECT_EQ(counts.back(), -1);
        // The error sticks: even a seek to the start, where the data are intact, is refused.
        EXPECT_EQ(KesuFileSeek(f, 0, SEEK_SET), -1);
        KesuFileClose(f);
    }

    // Intact, the entry reads whole; at its real end the stream goes back to
    // the start.
    temp_dir dir;
    write_file(dir.file("game.bin"), data);
    zip_files(dir, "a.zip", "-9", {"game.bin"});
    kesu_file *f = KesuFileOpen(dir.file("a.zip").c_str());
    ASSERT_NE(f, nullptr);
    std::vector<u8> got;
    // Four full reads make 262144 bytes and the fifth brings the last 37856. A sixth would already
    // deliver the start again, so the number of reads must be exactly five.
    read_counts(f, got, 5);
    EXPECT_EQ(got, data);
    std::vector<u8> again;
    read_counts(f, again, 1);
    EXPECT_EQ(again, slice(data, 0, 65536));
    KesuFileClose(f);
}

}  // namespace
