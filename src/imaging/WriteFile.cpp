/*
 * Writes a block of bytes to a path, hands the error to an optional pointer, and on failure tries
 * to remove the partial file.
 */
#include "imaging/Encode.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace Korva::Imaging {

bool writeFile(const char* path, std::span<const uint8_t> content, std::error_code* why)
{
    const auto report = [why](int error) {
        if (why != nullptr)
            *why = std::error_code(error, std::generic_category());
    };
    std::FILE* file = std::fopen(path, "wbe");
    if (file == nullptr) {
        report(errno);
        return false;
    }

    // A full disk may show only when the file is closed.
    const bool wroteAll = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // Saved before fclose, which may overwrite errno; a failed write keeps this earlier cause even
    // if closing fails too.
    int error = errno;
    if (std::fclose(file) == 0) {
        if (wroteAll)
            return true;
    } else if (wroteAll) {
        error = errno;
    }
    report(error);

    std::error_code ignored;
    // The link itself is examined, so a symbolic link or a device such as /dev/null is not
    // removed.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored)))
        std::filesystem::remove(path, ignored);
    return false;
}

} // namespace Korva::Imaging
