#include "platform/Files.h"

#include "platform/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace Korva::Platform {

namespace {

int openFlagsOf(const char* mode)
{
    const auto has = [mode](char letter) { return std::strchr(mode, letter) != nullptr; };
    const int access = has('+') ? O_RDWR : has('r') ? O_RDONLY : O_WRONLY;
    return access | (has('r') ? 0 : O_CREAT) | (has('w') ? O_TRUNC : 0) | (has('a') ? O_APPEND : 0) |
           (has('e') ? O_CLOEXEC : 0);
}

} // namespace

FILE* openPrivateStream(const char* path, const char* mode)
{
    UniqueFd file(::open(path, openFlagsOf(mode), S_IRUSR | S_IWUSR));
    struct stat status = {};
    if (!file || ::fstat(file.get(), &status) != 0)
        return nullptr;
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    FILE* stream = ::fdopen(file.get(), mode);
    if (stream)
        static_cast<void>(file.release());
    return stream;
}

int descriptorOf(FILE* stream)
{
    return ::fileno(stream);
}

std::optional<FileStatus> fileStatus(const char* path)
{
    struct statx status = {};
    if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    return FileStatus{
        .mode = status.stx_mode,
        .isDirectory = S_ISDIR(status.stx_mode),
        .isWritable = (status.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0,
        .creationTime = (status.stx_mask & STATX_BTIME ? status.stx_btime : status.stx_ctime).tv_sec,
        .accessTime = status.stx_atime.tv_sec,
        .writeTime = status.stx_mtime.tv_sec,
        .size = status.stx_size,
    };
}

std::optional<DiskSpace> diskSpace(const char* path)
{
    struct statvfs status = {};
    if (::statvfs(path, &status) != 0)
        return std::nullopt;
    const uint64_t unit = status.f_frsize;
    return DiskSpace{status.f_bavail * unit, status.f_blocks * unit, status.f_bfree * unit};
}

bool mayAccess(const char* path, int mode)
{
    return ::access(path, mode) == 0;
}

bool makeDirectory(const char* path)
{
    return ::mkdir(path, ACCESSPERMS) == 0;
}

bool removeDirectory(const char* path)
{
    return ::rmdir(path) == 0;
}

std::vector<std::string> matchingNames(const char* directory, const char* pattern)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory), ::closedir);
    std::vector<std::string> names;
    while (const dirent* entry = listing ? ::readdir(listing.get()) : nullptr) {
        if (::fnmatch(pattern, entry->d_name, FNM_NOESCAPE) == 0)
            names.emplace_back(entry->d_name);
    }
    std::ranges::sort(names);
    return names;
}

namespace {

SmallFile refused(std::string failure)
{
    SmallFile file;
    file.failure = std::move(failure);
    return file;
}

SmallFile failedWith(int error)
{
    if (error != ENOENT && error != ENOTDIR)
        return refused(std::generic_category().message(error));
    SmallFile file;
    file.absent = true;
    return file;
}

constexpr char notRegular[] = "not a regular file";

} // namespace

SmallFile readSmallFile(const std::string& path, size_t limit)
{
    // Looked at before the open, which has effects on a device; and again after it, for what was there then.
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return failedWith(errno);
    if (!S_ISREG(status.st_mode))
        return refused(notRegular);
    // Without O_NONBLOCK, a FIFO put there meanwhile would wait for a writer.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return failedWith(errno);
    if (::fstat(fd.get(), &status) != 0)
        return refused(std::generic_category().message(errno));
    if (!S_ISREG(status.st_mode))
        return refused(notRegular);
    SmallFile file;
    file.bytes.resize(limit + 1);
    size_t filled = 0;
    while (filled < file.bytes.size()) {
        const ssize_t count = ::read(fd.get(), file.bytes.data() + filled, file.bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return refused(std::generic_category().message(errno));
        if (count == 0)
            break;
        filled += static_cast<size_t>(count);
    }
    if (filled > limit)
        return refused("longer than " + std::to_string(limit) + " bytes");
    file.bytes.resize(filled);
    return file;
}

} // namespace Korva::Platform
