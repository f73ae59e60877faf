// Host paths, the existence test and whole-file replacement.

#include "common/files.h"

#include <cstring>
#include <vector>

#include "platform/platform.h"

std::string host_path(const char *path)
{
    // "ms0:/" grows into the memory stick's directory: room for both.
    std::vector<char> out(std::strlen(path) + 4096);
    if (plat_io_host_path(path, out.data(), (int)out.size()) != 0) return {};
    return out.data();
}

FILE *fopen_host(const char *path, const char *mode)
{
    const std::string host = host_path(path);
    return host.empty() ? nullptr : std::fopen(host.c_str(), mode);
}

int file_exists(const char *name)
{
    FILE *f = fopen_host(name, "rb");
    if (!f) return 0;
    // A directory opens on this host but cannot be read.
    std::fgetc(f);
    const int readable = !std::ferror(f);
    std::fclose(f);
    return readable;
}

std::string temp_name(const std::string &name) { return name + ".tmp"; }

std::string begin_temp(const std::string &name)
{
    const std::string tmp = temp_name(name);
    const std::string host = host_path(tmp.c_str());
    // Only a file: a directory of that name is no leftover of ours.
    PlatIoStat st;
    if (!host.empty() && !(plat_io_getstat(host.c_str(), &st) == 0 && (st.attr & PLAT_IO_ATTR_DIR)))
        std::remove(host.c_str());
    return tmp;
}

bool commit_temp(const std::string &name, bool ok)
{
    const std::string tmp = host_path(temp_name(name).c_str());
    const std::string dst = host_path(name.c_str());
    if (ok && !dst.empty() && plat_io_sync(tmp.c_str()) == 0 && std::rename(tmp.c_str(), dst.c_str()) == 0) {
        // The rename itself lives in the directory.
        const size_t slash = dst.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dst.substr(0, slash);
        plat_io_sync(dir.c_str());
        return true;
    }
    std::remove(tmp.c_str());
    return false;
}

bool replace_file(const std::string &name, const void *data, size_t size)
{
    FILE *f = fopen_host(begin_temp(name).c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return commit_temp(name, ok);
}
