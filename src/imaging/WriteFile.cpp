#include "imaging/Encode.h"

#include <cstdio>
#include <filesystem>

namespace Korva::Imaging {

bool writeFile(const char* path, std::span<const uint8_t> content)
{
    std::FILE* file = std::fopen(path, "wbe");
    if (file == nullptr)
        return false;

    // A full disk may show only when the file is closed.
    const bool wroteAll = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    if (std::fclose(file) == 0 && wroteAll)
        return true;

    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored)))
        std::filesystem::remove(path, ignored);
    return false;
}

} // namespace Korva::Imaging
