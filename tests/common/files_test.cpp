// Files replaced through a temporary file: the content reaches the storage
// before the rename and the rename after it (so that a power cut leaves the
// old or the new file whole), and a temporary file left by a write that was
// cut off is removed, not written through, when the next write starts. The
// test program links fsync and rename through the recorders below.

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/files.h"
#include "common/savestate.h"
#include "psp/menu.h"
#include "tests/common/fixture.h"

namespace fs = std::filesystem;

namespace {

// What fsync and rename were called on, in order, while recording.
bool recording;
std::vector<std::string> calls;

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char *from, const char *to);

extern "C" int __wrap_fsync(int fd)
{
    if (recording) {
        char path[PATH_MAX];
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
        calls.push_back("fsync " + (n > 0 ? std::string(path, size_t(n)) : std::string("?")));
    }
    return __real_fsync(fd);
}

extern "C" int __wrap_rename(const char *from, const char *to)
{
    if (recording) calls.push_back("rename " + fs::absolute(from).string() + " " + fs::absolute(to).string());
    return __real_rename(from, to);
}

namespace {

class SafeWrites : public Files {
protected:
    void SetUp() override
    {
        Files::SetUp();
        put_rom("game.bin");
        ASSERT_EQ(load("game.bin"), 1) << menu_error_msg;
        dir = fs::canonical(dir).string();
    }
    void TearDown() override
    {
        recording = false;
        Files::TearDown();
    }
};

// The writes of the frontend's files, each with the name it replaces.
struct writer {
    const char *what;
    const char *name;
    bool (*write)();
};
const writer writers[] = {
    {"configuration", "kesuconfig.bin", [] { return emu_WriteConfig(0) == 1; }},
    {"savestate", "mds/game.mds",
     [] {
         current_config.emu_opt &= ~EOPT_GZIP_SAVES;
         return emu_SaveLoad(0, 0) == 0;
     }},
    {"compressed savestate", "mds/game.mds.gz",
     [] {
         current_config.emu_opt |= EOPT_GZIP_SAVES;
         return emu_SaveLoad(0, 0) == 0;
     }},
    {"battery file (any whole file)", "srm/game.srm",
     [] {
         const u8 data[3] = {1, 2, 3};
         return replace_file("srm/game.srm", data, sizeof data);
     }},
};

TEST_F(SafeWrites, TheFileIsSyncedBeforeTheRenameAndTheDirectoryAfterIt)
{
    for (const writer &w : writers) {
        SCOPED_TRACE(w.what);
        const std::string path = dir + "/" + w.name;
        calls.clear();
        recording = true;
        ASSERT_TRUE(w.write());
        recording = false;
        const std::vector<std::string> want = {"fsync " + path + ".tmp", "rename " + path + ".tmp " + path,
                                               "fsync " + fs::path(path).parent_path().string()};
        EXPECT_EQ(calls, want);
    }
}

TEST_F(SafeWrites, ATemporaryFileLeftByAnEarlierWriteIsRemovedFirst)
{
    for (const writer &w : writers) {
        SCOPED_TRACE(w.what);
        // Left behind as a link to another file: writing through it would
        // change that file.
        const std::string tmp = dir + "/" + w.name + ".tmp";
        write_file(dir + "/other", "keep", 4);
        fs::create_symlink(dir + "/other", tmp);
        ASSERT_TRUE(w.write());
        EXPECT_EQ(read_file(dir + "/other"), "keep");
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/" + w.name)));
        EXPECT_GT(fs::file_size(dir + "/" + w.name), 0u);
    }
}

}  // namespace
