/*
 * Splits a server path into file and folder, and reads a firmware file in blocks through stdio.
 */
#include "core/upgrade/FirmwareFile.h"

#include <filesystem>

namespace Korva::GenICam {

SFirmwareSource SFirmwareSource::fromServerPath(const std::string& path)
{
    constexpr std::string_view Extension = ".bin";
    if (path.empty())
        return {};
    // A bare ".bin" has no name before the extension and counts as a folder.
    if (path.size() <= Extension.size() || !path.ends_with(Extension))
        return {.file = {}, .folder = path + "/"};

    const size_t slash = path.rfind('/');
    // "/fw/cam.bin" gives the folder "/fw/", and "cam.bin" gives "./".
    return {.file = path, .folder = slash != std::string::npos ? path.substr(0, slash + 1) : "./"};
}

bool CFirmwareFile::open(const std::string& path)
{
    std::error_code error;
    m_file.reset(std::filesystem::is_regular_file(path, error) ? std::fopen(path.c_str(), "rbe") : nullptr);
    return isOpen();
}

std::optional<Bytes> CFirmwareFile::read()
{
    const size_t count = std::fread(m_block, 1, BlockSize, m_file.get());
    // A short count alone may just be the end of the file; ferror tells a failure from it.
    return std::ferror(m_file.get()) ? std::nullopt : std::optional(Bytes(m_block, count));
}

} // namespace Korva::GenICam
