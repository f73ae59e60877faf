// The file manager on POSIX files and directories, with "ms0:/" standing
// for the memory stick directory.

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/io.h"

namespace plat {
namespace {

// Paths are first translated to host paths, then handed to the matching POSIX call, and a failure
// comes back as a negative code built from errno. File handles are the host's own descriptors,
// while directory handles are numbers into a table of listings kept here. Opening a directory
// reads and sorts all its entries at once, so later reads only step through that snapshot until
// the handle is closed. The listing table is guarded by one lock; the count of simulated open
// failures is atomic and needs none.
constexpr char MS_PREFIX[] = "ms0:";

// Keeps the low 16 bits of the host's number under 0x8001: ENOENT, 2, becomes 0x80010002, which is
// negative as an int.
int io_error(int err)
{
    return (int)(0x80010000u | (u32)(err & 0xffff));
}

// A listing, read whole when the directory is opened.
struct Listing {
    std::vector<PlatIoDirent> entries;
    size_t next = 0;
};

struct Io {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::map<int, Listing> listings;
    int next_listing = 1;
    std::atomic<int> not_ready{0};
};

// Allocated on first use and never freed, so threads still running during program exit find the
// lock and table intact.
Io &io()
{
    static Io *state = new Io;
    return *state;
}

// Holds the table's lock for a scope, so early returns release it too. The mutex is not recursive:
// never nest two of these in one thread.
struct Locked {
    Locked() { pthread_mutex_lock(&io().lock); }
    ~Locked() { pthread_mutex_unlock(&io().lock); }
};

// The host path of path: "ms0:" and the '/' after it become the memory
// stick directory.
std::string host_path(const char *path)
{
    // Compares four characters, without the terminating zero, and ignores case, so "MS0:/a"
    // matches too.
    if (strncasecmp(path, MS_PREFIX, sizeof MS_PREFIX - 1) != 0)
        return path;
    const char *rest = path + sizeof MS_PREFIX - 1;
    while (*rest == '/')
        rest++;
    std::string root = settings().ms_root.empty() ? "." : settings().ms_root;
    return *rest ? root + "/" + rest : root + "/";
}

u32 attr_of(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return PLAT_IO_ATTR_DIR;
    if (S_ISREG(st.st_mode))
        return PLAT_IO_ATTR_FILE;
    return 0;
}

// A name longer than 255 bytes is cut to fit, still zero-terminated.
PlatIoDirent entry(const char *name, u32 attr, s64 size)
{
    PlatIoDirent e{};
    e.attr = attr;
    e.size = size;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    return e;
}

}  // namespace

// Only pending simulated failures are dropped; open listings and the handle counter carry on.
void io_reset(void)
{
    io().not_ready.store(0);
}

}  // namespace plat

using namespace plat;

int plat_io_open(const char *path, int flags, int mode)
{
    if (!path)
        return io_error(EINVAL);
    // Checked before the flags, so an open with bad flags also uses up one simulated failure; a
    // null path does not.
    if (io().not_ready.load() > 0) {
        io().not_ready.fetch_sub(1);
        return PLAT_IO_ERR_NOT_READY;
    }
    int host_flags;
    // Read and write are separate bits here, 1 and 2, with 3 for both, so flags with neither bit
    // are refused.
    switch (flags & PLAT_O_RDWR) {
    case PLAT_O_RDONLY:
        host_flags = O_RDONLY;
        break;
    case PLAT_O_WRONLY:
        host_flags = O_WRONLY;
        break;
    case PLAT_O_RDWR:
        host_flags = O_RDWR;
        break;
    default:
        return io_error(EINVAL);
    }
    if (flags & PLAT_O_APPEND)
        host_flags |= O_APPEND;
    if (flags & PLAT_O_CREAT)
        host_flags |= O_CREAT;
    if (flags & PLAT_O_TRUNC)
        host_flags |= O_TRUNC;
    int fd = open(host_path(path).c_str(), host_flags | O_CLOEXEC, (mode_t)(mode & 0777));
    return fd >= 0 ? fd : io_error(errno);
}

int plat_io_read(int fd, void *buf, u32 size)
{
    ssize_t n = read(fd, buf, size);
    return n >= 0 ? (int)n : io_error(errno);
}

int plat_io_write(int fd, const void *buf, u32 size)
{
    ssize_t n = write(fd, buf, size);
    return n >= 0 ? (int)n : io_error(errno);
}

s64 plat_io_lseek(int fd, s64 offset, int whence)
{
    int host_whence = whence == PLAT_SEEK_SET ? SEEK_SET : whence == PLAT_SEEK_CUR ? SEEK_CUR : SEEK_END;
    if (whence < PLAT_SEEK_SET || whence > PLAT_SEEK_END)
        return io_error(EINVAL);
    off_t at = lseek(fd, (off_t)offset, host_whence);
    return at >= 0 ? (s64)at : io_error(errno);
}

int plat_io_close(int fd)
{
    return close(fd) == 0 ? 0 : io_error(errno);
}

int plat_io_sync(const char *path)
{
    if (!path)
        return io_error(EINVAL);
    // Read-only access is enough for fsync and is the only way a directory can be opened.
    int fd = open(host_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return io_error(errno);
    // errno is saved before close, which may overwrite it.
    int err = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return err ? io_error(err) : 0;
}

int plat_io_getstat(const char *path, PlatIoStat *out)
{
    struct stat st;
    if (!path || stat(host_path(path).c_str(), &st) != 0)
        return io_error(path ? errno : EINVAL);
    out->attr = attr_of(st);
    out->size = (s64)st.st_size;
    return 0;
}

int plat_io_dopen(const char *path)
{
    if (!path)
        return io_error(EINVAL);
    std::string dir = host_path(path);
    DIR *d = opendir(dir.c_str());
    if (!d)
        return io_error(errno);
    Listing listing;
    std::vector<PlatIoDirent> rest;
    int err = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        dirent *de = readdir(d);
        if (!de) {
            err = errno;
            break;
        }
        // Skipped here because both are put in front after sorting, whatever order the host gives.
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0)
            continue;
        struct stat st;
        std::string full = dir + "/" + de->d_name;
        bool known = stat(full.c_str(), &st) == 0;  // a broken link lists with no attributes
        rest.push_back(entry(de->d_name, known ? attr_of(st) : 0, known ? (s64)st.st_size : 0));
    }
    closedir(d);
    // A failure midway discards the entries already read, so callers never get a partial listing.
    if (err)
        return io_error(err);
    // Plain byte order, so "Z" comes before "a".
    std::sort(rest.begin(), rest.end(),
              [](const PlatIoDirent &a, const PlatIoDirent &b) { return std::strcmp(a.name, b.name) < 0; });
    listing.entries.push_back(entry(".", PLAT_IO_ATTR_DIR, 0));
    listing.entries.push_back(entry("..", PLAT_IO_ATTR_DIR, 0));
    listing.entries.insert(listing.entries.end(), rest.begin(), rest.end());
    // Locked only now, so slow directory reads don't hold up other threads' listings.
    Locked guard;
    int dd = io().next_listing++;
    io().listings[dd] = std::move(listing);
    return dd;
}

int plat_io_dread(int dd, PlatIoDirent *out)
{
    Locked guard;
    auto it = io().listings.find(dd);
    // A null out gives the same error as an unknown handle and leaves the position alone.
    if (it == io().listings.end() || !out)
        return PLAT_IO_ERR_BAD_HANDLE;
    Listing &l = it->second;
    // Reading past the end keeps returning 0; the listing stays until plat_io_dclose.
    if (l.next >= l.entries.size())
        return 0;
    *out = l.entries[l.next++];
    return 1;
}

int plat_io_dclose(int dd)
{
    Locked guard;
    return io().listings.erase(dd) ? 0 : PLAT_IO_ERR_BAD_HANDLE;
}

int plat_io_mkdir(const char *path, int mode)
{
    if (!path)
        return io_error(EINVAL);
    return mkdir(host_path(path).c_str(), (mode_t)(mode & 0777)) == 0 ? 0 : io_error(errno);
}

int plat_io_getcwd(char *buf, int size)
{
    if (!buf || size <= 0)
        return io_error(EINVAL);
    return getcwd(buf, (size_t)size) ? 0 : io_error(errno);
}

int plat_io_chdir(const char *path)
{
    if (!path)
        return io_error(EINVAL);
    return chdir(host_path(path).c_str()) == 0 ? 0 : io_error(errno);
}

int plat_io_host_path(const char *path, char *out, int size)
{
    if (!path || !out || size <= 0)
        return io_error(EINVAL);
    std::string host = host_path(path);
    // The terminating zero needs room too: a 9-character path fits a size of 10, a 10-character
    // one doesn't and leaves out empty.
    if (host.size() >= (size_t)size) {
        out[0] = 0;
        return PLAT_IO_ERR_NAME_TOO_LONG;
    }
    std::memcpy(out, host.c_str(), host.size() + 1);
    return 0;
}

void plat_headless_io_not_ready(int count)
{
    // Replaces any count still pending instead of adding to it; a negative count means none.
    io().not_ready.store(std::max(count, 0));
}
