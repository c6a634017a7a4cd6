#include "foundation/infra/RotatingFiles.h"

#include <algorithm>
#include <filesystem>

namespace Korva::Infra {

void RotatingFiles::setPrefix(std::string_view prefix)
{
    if (prefix == m_prefix)
        return;
    close();
    m_prefix = prefix;
    m_index.reset();
}

void RotatingFiles::write(std::string_view line)
{
    if (m_prefix.empty())
        return;
    if (!m_file && !open(m_index ? *m_index : newestIndex(), "ae"))
        return;
    if (m_size >= m_sizeLimit && !open((*m_index + 1) % m_count, "we"))
        return;
    m_size += std::fwrite(line.data(), 1, line.size(), m_file.get());
    std::fflush(m_file.get());
}

std::string RotatingFiles::pathOf(int index) const
{
    return m_prefix + std::to_string(index) + ".log";
}

int RotatingFiles::newestIndex() const
{
    int newest = 0;
    auto newestTime = std::filesystem::file_time_type::min();
    for (int index = 0; index < m_count; ++index) {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(pathOf(index), error);
        if (!error && time > newestTime) {
            newest = index;
            newestTime = time;
        }
    }
    return newest;
}

bool RotatingFiles::open(int index, const char* mode)
{
    close();
    m_file.reset(std::fopen(pathOf(index).c_str(), mode));
    if (!m_file) {
        std::perror("fopen:");
        return false;
    }
    m_index = index;
    std::fseek(m_file.get(), 0, SEEK_END);
    m_size = static_cast<uint64_t>(std::max(std::ftell(m_file.get()), 0L));
    return true;
}

} // namespace Korva::Infra
