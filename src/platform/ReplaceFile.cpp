#include "platform/ReplaceFile.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>

namespace Korva::Platform {

namespace {

bool writeAll(const UniqueFd& file, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(file.get(), content.data(), content.size());
        if (written > 0)
            content.remove_prefix(static_cast<size_t>(written));
        else if (written == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool writeBesideAndRename(const std::filesystem::path& target, std::string_view content, std::optional<mode_t> mode)
{
    const auto draft = target.parent_path() / (".qxsdk-" + std::to_string(std::random_device()()));
    const UniqueFd file(::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file)
        return false;

    // Some file systems have no permissions to keep.
    if (mode)
        ::fchmod(file.get(), *mode);
    if (writeAll(file, content) && ::fsync(file.get()) == 0 && ::rename(draft.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(draft.c_str());
    return false;
}

} // namespace

bool replaceFile(const char* path, std::string_view content)
{
    struct stat existing = {};
    if (::stat(path, &existing) != 0)
        return errno == ENOENT && writeBesideAndRename(path, content, std::nullopt);

    // A rename would also replace a device, or a file that is write-protected.
    if (!S_ISREG(existing.st_mode) || ::access(path, W_OK) != 0)
        return false;

    std::error_code error;
    const auto target = std::filesystem::canonical(path, error);
    return !error && writeBesideAndRename(target, content, existing.st_mode & ACCESSPERMS);
}

} // namespace Korva::Platform
