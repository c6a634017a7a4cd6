#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Korva::Infra {

/// The print log's ring of files "<prefix><index>.log". It has no lock of its own.
class RotatingFiles {
public:
    /// An empty prefix turns the files off.
    void setPrefix(std::string_view prefix);
    /// A file takes lines until it has reached this size.
    void setSizeLimit(uint64_t bytes) { m_sizeLimit = bytes; }
    void setCount(int count) { m_count = count; }

    /// A line whose file cannot be opened is dropped, with a message on the standard error stream.
    void write(std::string_view line);
    /// The next line opens the file again.
    void close() { m_file.reset(); }

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::string pathOf(int index) const;
    int newestIndex() const;
    bool open(int index, const char* mode);

    std::string m_prefix;
    uint64_t m_sizeLimit = 0;
    int m_count = 1;
    std::optional<int> m_index; ///< Unknown until a file with this prefix has been opened.
    uint64_t m_size = 0;
    std::unique_ptr<std::FILE, CloseFile> m_file;
};

} // namespace Korva::Infra
