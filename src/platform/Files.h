#pragma once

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

} // namespace Korva::Platform
