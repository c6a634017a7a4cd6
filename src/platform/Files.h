#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace Korva::Platform {

/// As fopen, but a new file is its owner's alone, and a directory is refused.
FILE* openPrivateStream(const char* path, const char* mode);
int descriptorOf(FILE* stream);

struct FileStatus {
    uint32_t mode; ///< The type and permission bits.
    bool isDirectory;
    bool isWritable; ///< By anyone at all.
    int64_t creationTime;
    int64_t accessTime;
    int64_t writeTime;
    uint64_t size;
};

/// Follows symbolic links.
std::optional<FileStatus> fileStatus(const char* path);

struct DiskSpace {
    uint64_t available; ///< To an unprivileged user.
    uint64_t total;
    uint64_t free;
};

std::optional<DiskSpace> diskSpace(const char* path);

/// The mode is that of access(2).
bool mayAccess(const char* path, int mode);
bool makeDirectory(const char* path);
bool removeDirectory(const char* path);

/// The names in a directory that match a shell pattern, in byte order. A backslash is an ordinary character.
std::vector<std::string> matchingNames(const char* directory, const char* pattern);

/// A small file of the system's, such as one of /sys, read whole.
struct SmallFile {
    std::vector<uint8_t> bytes;
    bool absent = false; ///< there is no such file
    std::string failure; ///< why the file that is there was not read; empty when it was read, or is absent

    bool read() const { return !absent && failure.empty(); }
};

/// Reads a regular file that holds at most `limit` bytes, and reads no more than that of any: a FIFO or a device in
/// its place is not opened for reading, and a file without end does not fill the memory.
SmallFile readSmallFile(const std::string& path, size_t limit);

} // namespace Korva::Platform
