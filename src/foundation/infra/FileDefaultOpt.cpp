#include "foundation/infra/FileSystemHooks.h"
#include "foundation/utils/Text.h"
#include "platform/Files.h"

#include <memory>

namespace Korva::Infra {

namespace {

constexpr size_t streamBufferSize = 16384;

int resultOf(bool succeeded)
{
    return succeeded ? 0 : -1;
}

/// A stream that has once met the end of its file reads nothing more, even if the file has grown, until it is cleared.
FILE* pastEnd(FILE* stream)
{
    std::clearerr(stream);
    return stream;
}

FileInfo describe(std::string_view name, uint32_t attributes, const Platform::FileStatus& status)
{
    FileInfo info{{}, attributes, status.creationTime, status.accessTime, status.writeTime, status.size};
    copyText(info.name, name);
    return info;
}

uint32_t searchAttributes(std::string_view name, const Platform::FileStatus& status)
{
    uint32_t attributes = 0;
    if (!status.isWritable)
        attributes |= FileInfo::readOnly;
    if (name.starts_with('.') && name != "." && name != "..")
        attributes |= FileInfo::hidden;
    if (status.isDirectory)
        attributes |= FileInfo::directory;
    return attributes;
}

/// What a search handle points to.
class Search {
public:
    explicit Search(std::string_view pattern) : m_directory(directoryOf(pattern))
    {
        const std::string names(pattern.substr(m_directory.size()));
        m_names = Platform::matchingNames((m_directory + ".").c_str(), names == "*.*" ? "*" : names.c_str());
    }

    static Search* of(int64_t handle) { return handle == -1 ? nullptr : reinterpret_cast<Search*>(handle); }

    /// Skips what has gone since the search began, and links to nothing.
    bool next(FileInfo& info)
    {
        while (m_next < m_names.size()) {
            const std::string& name = m_names[m_next++];
            if (const auto status = Platform::fileStatus((m_directory + name).c_str())) {
                info = describe(name, searchAttributes(name, *status), *status);
                return true;
            }
        }
        return false;
    }

private:
    const std::string m_directory;
    std::vector<std::string> m_names;
    size_t m_next = 0;
};

} // namespace

FILE* FileDefaultOpt::open(const char* path, const char* mode)
{
    FILE* stream = Platform::openPrivateStream(path, mode);
    if (stream)
        std::setvbuf(stream, nullptr, _IOFBF, streamBufferSize);
    return stream;
}

int FileDefaultOpt::close(FILE* stream)
{
    return std::fclose(stream);
}

size_t FileDefaultOpt::read(void* buffer, size_t size, size_t count, FILE* stream)
{
    return std::fread(buffer, size, count, pastEnd(stream));
}

size_t FileDefaultOpt::write(const void* buffer, size_t size, size_t count, FILE* stream)
{
    return std::fwrite(buffer, size, count, stream);
}

int FileDefaultOpt::flush(FILE* stream)
{
    return std::fflush(stream);
}

int FileDefaultOpt::seek(FILE* stream, int64_t offset, int origin)
{
    return std::fseek(stream, offset, origin);
}

int64_t FileDefaultOpt::tell(FILE* stream)
{
    return std::ftell(stream);
}

char* FileDefaultOpt::gets(char* buffer, int size, FILE* stream)
{
    return std::fgets(buffer, size, pastEnd(stream));
}

int FileDefaultOpt::puts(const char* text, FILE* stream)
{
    return std::fputs(text, stream);
}

int FileDefaultOpt::rename(const char* oldPath, const char* newPath)
{
    return std::rename(oldPath, newPath);
}

int FileDefaultOpt::remove(const char* path)
{
    return std::remove(path);
}

int64_t FileDefaultOpt::findFirst(const char* pattern, FileInfo* info)
{
    auto search = std::make_unique<Search>(textOf(pattern));
    return search->next(*info) ? reinterpret_cast<int64_t>(search.release()) : -1;
}

int FileDefaultOpt::findNext(int64_t handle, FileInfo* info)
{
    Search* search = Search::of(handle);
    return resultOf(search && search->next(*info));
}

int FileDefaultOpt::findClose(int64_t handle)
{
    const std::unique_ptr<Search> search(Search::of(handle));
    return resultOf(search != nullptr);
}

int FileDefaultOpt::makeDirectory(const char* path)
{
    return resultOf(Platform::makeDirectory(path));
}

int FileDefaultOpt::removeDirectory(const char* path)
{
    return resultOf(Platform::removeDirectory(path));
}

int FileDefaultOpt::statFS(const char* path, uint64_t* userFreeBytes, uint64_t* totalBytes, uint64_t* totalFreeBytes)
{
    const auto space = Platform::diskSpace(path);
    if (space) {
        *userFreeBytes = space->available;
        *totalBytes = space->total;
        *totalFreeBytes = space->free;
    }
    return resultOf(space.has_value());
}

int FileDefaultOpt::access(const char* path, int mode)
{
    return resultOf(Platform::mayAccess(path, mode));
}

int FileDefaultOpt::stat(const char* path, FileInfo* info)
{
    const auto status = Platform::fileStatus(path);
    if (status)
        *info = describe(path, status->mode, *status);
    return resultOf(status.has_value());
}

int64_t FileDefaultOpt::writev(int /*descriptor*/, const io_vec* /*list*/, int /*count*/)
{
    return -1;
}

} // namespace Korva::Infra
