#pragma once
// The frontend's own files: paths that may begin with "ms0:/" made into
// host paths, and files replaced whole through a temporary file beside them,
// so that a write that fails part-way never costs the old file.

#include <cstdio>
#include <string>

// The host path of a path that may begin with "ms0:/"; empty when it
// cannot be made (an empty path opens nothing).
std::string host_path(const char *path);
// fopen of host_path(path).
FILE *fopen_host(const char *path, const char *mode);

// 1 if the file opens for reading and reads as a file (a directory does
// not), else 0. It is closed again.
int file_exists(const char *name);

// The temporary file that stands in for name while it is written.
std::string temp_name(const std::string &name);
// temp_name(name) for a write that starts now: a stale temporary file, left
// by a write that was cut off, is removed first.
std::string begin_temp(const std::string &name);
// Ends a write through temp_name(name): when ok, the temporary file is
// synced to the storage and renamed over name, then the directory is
// synced, so that even a power cut leaves either the old or the new file
// whole; otherwise (or when the sync or the rename fails) the temporary
// file is removed and the old file stays as it was. True when name now
// holds the new content.
bool commit_temp(const std::string &name, bool ok);
// Replaces name by the size bytes at data: true when all were written.
bool replace_file(const std::string &name, const void *data, size_t size);
