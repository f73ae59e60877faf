// The file manager: listings, file status, "ms0:/" paths, opens.

#include <filesystem>
#include <fstream>

#include "tests/platform/fixture.h"

namespace fs = std::filesystem;

class Io : public Headless {
protected:
    std::string ms;
    fs::path old_cwd;
    void SetUp() override
    {
        old_cwd = fs::current_path();
        ms = fresh_dir("ms");
        fs::create_directories(ms + "/ROMS");
        fs::create_directories(ms + "/zeta");
        std::ofstream(ms + "/ROMS/game.bin") << "12345";
        std::ofstream(ms + "/Alpha.gen") << "abc";
        std::ofstream(ms + "/b.smd");
        // The link's target does not exist, so the entry is neither file nor directory; the
        // listing must still show it, with attribute 0.
        fs::create_symlink("nowhere", ms + "/broken");
        PlatOptions o;
        o.ms_dir = ms.c_str();
        start(o);
    }
    void TearDown() override
    {
        Headless::TearDown();
        fs::current_path(old_cwd);
    }

    struct Entry {
        std::string name;
        u32 attr;
        s64 size;
        bool operator==(const Entry &) const = default;
        friend void PrintTo(const Entry &e, std::ostream *os) { *os << e.name << ":" << e.attr << ":" << e.size; }
    };
    std::vector<Entry> list(const char *path)
    {
        std::vector<Entry> out;
        int dd = plat_io_dopen(path);
        EXPECT_GE(dd, 0) << path;
        PlatIoDirent e;
        int rc;
        // Only a file's size is compared: what a directory reports depends on the host's file
        // system.
        while ((rc = plat_io_dread(dd, &e)) > 0)
            out.push_back({e.name, e.attr, e.attr == PLAT_IO_ATTR_FILE ? e.size : 0});
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(plat_io_dclose(dd), 0);
        return out;
    }
};

TEST_F(Io, ListingGivesDotEntriesFirstWithAttributes)
{
    // After the dot entries, names come in byte order with files and directories mixed: capitals
    // sort before small letters, so "ROMS" precedes "b.smd".
    std::vector<Entry> want = {
        {".", PLAT_IO_ATTR_DIR, 0},    {"..", PLAT_IO_ATTR_DIR, 0},    {"Alpha.gen", PLAT_IO_ATTR_FILE, 3},
        {"ROMS", PLAT_IO_ATTR_DIR, 0}, {"b.smd", PLAT_IO_ATTR_FILE, 0}, {"broken", 0, 0},
        {"zeta", PLAT_IO_ATTR_DIR, 0},
    };
    EXPECT_EQ(list("ms0:/"), want);
    EXPECT_EQ(list(ms.c_str()), want);
    EXPECT_EQ(list("."), want);  // the memory stick is the working directory
    EXPECT_EQ(list("ms0:/ROMS"), (std::vector<Entry>{{".", PLAT_IO_ATTR_DIR, 0},
                                                     {"..", PLAT_IO_ATTR_DIR, 0},
                                                     {"game.bin", PLAT_IO_ATTR_FILE, 5}}));
    // An empty directory still lists its two dot entries.
    EXPECT_EQ(list("zeta").size(), 2u);

    EXPECT_EQ(plat_io_dopen("ms0:/missing"), PLAT_IO_ERR_NOT_FOUND);
    PlatIoDirent e;
    EXPECT_EQ(plat_io_dread(4242, &e), PLAT_IO_ERR_BAD_HANDLE);
    EXPECT_EQ(plat_io_dclose(4242), PLAT_IO_ERR_BAD_HANDLE);
}

TEST_F(Io, StatusAndMemoryStickPaths)
{
    PlatIoStat st;
    ASSERT_EQ(plat_io_getstat("ms0:/ROMS/game.bin", &st), 0);
    EXPECT_EQ(st.attr, PLAT_IO_ATTR_FILE);
    EXPECT_EQ(st.size, 5);
    ASSERT_EQ(plat_io_getstat("ms0:/ROMS", &st), 0);
    EXPECT_EQ(st.attr, PLAT_IO_ATTR_DIR);
    ASSERT_EQ(plat_io_getstat("ms0:/", &st), 0);
    EXPECT_EQ(st.attr, PLAT_IO_ATTR_DIR);
    EXPECT_EQ(plat_io_getstat("ms0:/nothing.bin", &st), PLAT_IO_ERR_NOT_FOUND);

    char out[1024];
    struct Case {
        const char *path, *host;
    } cases[] = {
        {"ms0:/ROMS/game.bin", "/ROMS/game.bin"},
        {"ms0://game.bin", "/game.bin"},  // a browser's "ms0:/" + "/" + name
        {"MS0:/x", "/x"},
        {"ms0:/", "/"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(plat_io_host_path(c.path, out, sizeof out), 0);
        EXPECT_EQ(std::string(out), ms + c.host) << c.path;
    }
    // Paths without the prefix, absolute or relative, come back unchanged.
    ASSERT_EQ(plat_io_host_path("/etc/hosts", out, sizeof out), 0);
    EXPECT_STREQ(out, "/etc/hosts");
    ASSERT_EQ(plat_io_host_path("srm/a.srm", out, sizeof out), 0);
    EXPECT_STREQ(out, "srm/a.srm");
    // "/ROMS/game.bin" alone takes 14 characters, so 8 bytes cannot hold the result; the call must
    // fail rather than cut the path short.
    EXPECT_EQ(plat_io_host_path("ms0:/ROMS/game.bin", out, 8), PLAT_IO_ERR_NAME_TOO_LONG);

    ASSERT_EQ(plat_io_getcwd(out, sizeof out), 0);
    EXPECT_EQ(std::string(out), ms);
    EXPECT_LT(plat_io_getcwd(out, 4), 0);
    EXPECT_EQ(plat_io_chdir("ms0:/ROMS"), 0);
    ASSERT_EQ(plat_io_getcwd(out, sizeof out), 0);
    // The working directory is reported as a host path, even when it was set through "ms0:/".
    EXPECT_EQ(std::string(out), ms + "/ROMS");
}

TEST_F(Io, OpenReadWriteSeekAndDirectories)
{
    // Appending without create needs the file to be there (the log's rule).
    EXPECT_EQ(plat_io_open("log.txt", PLAT_O_WRONLY | PLAT_O_APPEND, 0), PLAT_IO_ERR_NOT_FOUND);
    int fd = plat_io_open("log.txt", PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_io_write(fd, "line\n", 5), 5);
    EXPECT_EQ(plat_io_close(fd), 0);
    // The file exists now, so the open that failed above succeeds, and the write lands after the
    // first line: 5 + 5 = 10 bytes, the end position checked below.
    fd = plat_io_open("log.txt", PLAT_O_WRONLY | PLAT_O_APPEND, 0);
    EXPECT_EQ(plat_io_write(fd, "more\n", 5), 5);
    plat_io_close(fd);

    fd = plat_io_open("ms0:/log.txt", PLAT_O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_io_lseek(fd, 0, PLAT_SEEK_END), 10);
    EXPECT_EQ(plat_io_lseek(fd, 5, PLAT_SEEK_SET), 5);
    // Zeroed so that the 5 bytes read are followed by a terminator for the string comparison.
    char buf[16] = {};
    EXPECT_EQ(plat_io_read(fd, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "more\n");
    // At the end of the file a read gives 0, not an error.
    EXPECT_EQ(plat_io_read(fd, buf, sizeof buf), 0);
    plat_io_close(fd);
    EXPECT_EQ(plat_io_close(fd), PLAT_IO_ERR_BAD_HANDLE);

    // Just after a resume the memory stick is not ready for a while.
    plat_headless_io_not_ready(2);
    // The 2 set above counts opens to refuse: two fail although the file exists, and the third
    // goes through.
    EXPECT_EQ(plat_io_open("log.txt", PLAT_O_RDONLY, 0), PLAT_IO_ERR_NOT_READY);
    EXPECT_EQ(plat_io_open("log.txt", PLAT_O_RDONLY, 0), PLAT_IO_ERR_NOT_READY);
    fd = plat_io_open("log.txt", PLAT_O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    plat_io_close(fd);

    EXPECT_EQ(plat_io_mkdir("mds", 0777), 0);
    EXPECT_EQ(plat_io_mkdir("mds", 0777), PLAT_IO_ERR_EXISTS);
    // The relative name was resolved against the working directory, so the new directory appears
    // on the stick.
    EXPECT_TRUE(fs::is_directory(ms + "/mds"));
}
