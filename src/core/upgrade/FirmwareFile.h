#pragma once

#include "foundation/utils/ByteReader.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace Korva::GenICam {

/// Where a camera's firmware comes from.
struct SFirmwareSource {
    /// A path that ends in ".bin" names a file, and with it its folder; any other names a folder.
    static SFirmwareSource fromServerPath(const std::string& path);

    /// The path that answers a camera's request for `name`. Without a folder that is the file, whatever the name.
    std::string pathFor(const std::string& name) const { return folder.empty() ? file : folder + name; }

    std::string file;   ///< pushed into cameras that do not fetch their firmware
    std::string folder; ///< empty, or ends in '/'
};

/// A firmware file, read block by block.
class CFirmwareFile {
public:
    static constexpr size_t BlockSize = 512;

    /// Only a regular file opens: a folder would read as empty, and a pipe could block for ever.
    bool open(const std::string& path);
    void close() { m_file.reset(); }
    bool isOpen() const { return m_file != nullptr; }

    /// The next block, valid until the next call; short or empty at the end of the file. Nothing if the read fails.
    std::optional<Bytes> read();

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::unique_ptr<std::FILE, Closer> m_file;
    uint8_t m_block[BlockSize];
};

} // namespace Korva::GenICam
