// The file layer's choice of kind, its choice of ZIP entry and the plain kind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/file.h"
#include "tests/core/cso_writer.h"
#include "tests/core/file_fixture.h"

namespace {

// Runs in dir as the working directory, so that short relative paths can be tried.
struct in_directory {
    std::string old;
    // The old directory is read before the change, since the destructor needs it to go back.
    explicit in_directory(const std::string &dir)
    {
        old = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
    }
    ~in_directory() { std::filesystem::current_path(old); }
};

TEST(FileLayer, ChoosesTheKindFromThePathsLastThreeCharacters)
{
    temp_dir dir;
    // 8192 bytes: whole 2048-byte blocks, as cso_write requires, and under 128 KB, so the ZIP
    // entry is taken for its .bin name and not its size.
    const std::vector<u8> image = test_bytes(4 * 2048, 1);
    write_file(dir.file("game.bin"), image);
    zip_files(dir, "archive.zip", "-9", {"game.bin"});
    const std::vector<u8> zip = read_bytes(dir.file("archive.zip"));
    const std::vector<u8> cso = cso_write(image, 0, [](u32) { return false; }).bytes;

    // The bytes are given separately from the path, so a name can be paired with content of
    // another kind.
    struct kind_case { const char *path; const std::vector<u8> *bytes; u32 kind; };
    const kind_case cases[] = {
        {"a.zip", &zip, KFILE_ZIP},       // five characters are enough
        {"B.ZiP", &zip, KFILE_ZIP},
        {"nodotzip", &zip, KFILE_ZIP},    // no dot needed
        {".zip", &zip, KFILE_PLAIN},      // four characters are not
        {"x.zp", &zip, KFILE_PLAIN},
        {"GAME.CSO", &cso, KFILE_CSO},
        {"game.cso.bin", &cso, KFILE_PLAIN},
        {"x.zip", &image, KFILE_PLAIN},   // not an archive: its bytes as they are
    };
    // Relative paths keep the length under test: ".zip" would be longer than four characters with
    // the directory in front. Declared after dir, this is destroyed first, so the working
    // directory is restored before the temporary one is removed.
    in_directory here(dir.path);
    for (const kind_case &c : cases) {
        SCOPED_TRACE(c.path);
        write_file(c.path, *c.bytes);
        testing::internal::CaptureStdout();
        log_capture log;
        kesu_file *f = KesuFileOpen(c.path);
        log.take();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, c.kind);
        // A plain handle gives the file's own bytes, even when they are a CSO under the name
        // game.cso.bin; the ZIP and CSO kinds give the unpacked image.
        const std::vector<u8> &content = c.kind == KFILE_PLAIN ? *c.bytes : image;
        EXPECT_EQ(f->size, content.size());
        // Asks for ten bytes more than there are, so the read has to stop at the end and return
        // the true count.
        std::vector<u8> got(content.size() + 10);
        EXPECT_EQ(KesuFileRead(got.data(), u32(got.size()), f), int(content.size()));
        got.resize(content.size());
        EXPECT_EQ(got, content);
        EXPECT_EQ(KesuFileClose(f), 0);
    }
    EXPECT_EQ(KesuFileOpen(nullptr), nullptr);
    EXPECT_EQ(KesuFileOpen("missing.bin"), nullptr);
    EXPECT_EQ(KesuFileOpen("missing.cso"), nullptr);

    // A directory, of any name, is refused before it is opened.
    for (const char *name : {"folder.bin", "folder.zip", "folder.cso"}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directory(name);
        // A new capture for each name clears the kept text, so the comparison sees the lines of
        // this open alone.
        log_capture log;
        EXPECT_EQ(KesuFileOpen(name), nullptr);
        EXPECT_EQ(log.take_lines(), "a directory, not an image file\n");
    }
}

TEST(FileLayer, TakesTheFirstLargeOrImageNamedZipEntry)
{
    struct member { const char *name; size_t size; };
    struct pick_case { std::vector<member> members; const char *taken; };
    // A null taken means the open must fail. In the second case 64 KB and 100 KB are both below
    // the 128 KB limit and .md is not among the accepted endings, so nothing is chosen.
    const pick_case cases[] = {
        // The size test comes first: a large text file wins over an image name.
        {{{"readme.txt", 200 * 1024}, {"game.bin", 1024}}, "readme.txt"},
        {{{"notes.txt", 64 * 1024}, {"game.md", 100 * 1024}}, nullptr},
        {{{"notes.txt", 1000}, {"GAME.SMD", 1000}, {"game.bin", 1000}}, "GAME.SMD"},
        {{{"a.txt", 10}, {"disc.iso", 5000}}, "disc.iso"},
        {{{"a.txt", 10}, {"x.gen", 5000}}, "x.gen"},
        {{{"bin", 3000}, {"gen", 3000}}, nullptr},  // names shorter than five characters
    };
    for (const pick_case &c : cases) {
        temp_dir dir;
        std::vector<std::string> names;
        for (const member &m : c.members) {
            write_file(dir.file(m.name), test_bytes(m.size, u32(m.size)));
            names.push_back(m.name);
        }
        // The names are passed in table order, and the expected first match depends on the archive
        // keeping it.
        zip_files(dir, "a.zip", "-9", names);
        // Reads two names, so each case needs at least two members.
        SCOPED_TRACE(names[0] + "," + names[1]);
        log_capture log;
        kesu_file *f = KesuFileOpen(dir.file("a.zip").c_str());
        if (!c.taken) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(log.take_lines(), "zip: no entry of 128 KB or more, and none named .bin, .gen, .smd or .iso\n");
            continue;
        }
        ASSERT_NE(f, nullptr);
        // The expected bytes come from the member's file on disk, still there beside the archive.
        const std::vector<u8> want = read_bytes(dir.file(c.taken));
        EXPECT_EQ(f->size, want.size());
        std::vector<u8> got(want.size());
        EXPECT_EQ(KesuFileRead(got.data(), u32(got.size()), f), int(want.size()));
        EXPECT_EQ(got, want);
        KesuFileClose(f);
    }
}

TEST(FileLayer, PlainFileReadsAndSeeksLikeStdio)
{
    temp_dir dir;
    const std::vector<u8> data = test_bytes(10000, 2);
    write_file(dir.file("image.md"), data);
    kesu_file *f = KesuFileOpen(dir.file("image.md").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, KFILE_PLAIN);
    EXPECT_EQ(f->size, 10000u);
    EXPECT_EQ(f->sub, nullptr);
    std::vector<u8> got(6000);
    EXPECT_EQ(KesuFileRead(got.data(), 6000, f), 6000);
    // Seek returns the new position, where fseek would return 0: 6000 already read plus 1000 is
    // 7000. The next read asks for 6000 but gets the 3000 left before 10000.
    EXPECT_EQ(KesuFileSeek(f, 1000, SEEK_CUR), 7000);
    EXPECT_EQ(KesuFileRead(got.data(), 6000, f), 3000);
    // Only the first 3000 bytes are compared, because the short read leaves the rest of the buffer
    // from the earlier one.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 3000, data.begin() + 7000));
    EXPECT_EQ(KesuFileSeek(f, -10, SEEK_END), 9990);
    EXPECT_EQ(KesuFileClose(f), 0);
    EXPECT_EQ(KesuFileClose(nullptr), -1);

    // A handle of no known kind reads nothing and cannot seek.
    kesu_file *odd = static_cast<kesu_file *>(std::malloc(sizeof(kesu_file)));
    *odd = kesu_file{nullptr, nullptr, 0, 7};
    // The unknown kind, 7, shows up differently by call: a read reports 0 bytes, while seek and
    // close report -1.
    EXPECT_EQ(KesuFileRead(got.data(), 10, odd), 0);
    EXPECT_EQ(KesuFileSeek(odd, 0, SEEK_SET), -1);
    EXPECT_EQ(KesuFileClose(odd), -1);
}

}  // namespace
