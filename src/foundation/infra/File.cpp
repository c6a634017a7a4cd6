#include "qxsdk/infra/File.h"

#include "foundation/infra/FileSystemHooks.h"
#include "foundation/infra/Print.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>

namespace Korva::Infra {

namespace {

/// Null for an unknown kind of access.
const char* modeTextOf(unsigned int flags)
{
    constexpr unsigned int accessBits = 0xF;
    const bool appends = flags & CFile::modeNoTruncate;
    switch (flags & accessBits) {
    case CFile::modeRead: return "rb";
    case CFile::modeWrite: return appends ? "ab" : "wb";
    case CFile::modeReadWrite: return !(flags & CFile::modeCreate) ? "rb+" : appends ? "ab+" : "wb+";
    default: return nullptr;
    }
}

struct Transfer {
    int64_t done = 0;
    size_t lastAsked = 0;
    size_t lastResult = 0;
};

/// Calls step(bytes done, bytes left) until all are done or it makes no progress.
Transfer transfer(int64_t count, auto step)
{
    Transfer progress;
    while (progress.done < count) {
        progress.lastAsked = static_cast<size_t>(count - progress.done);
        progress.lastResult = step(progress.done, progress.lastAsked);
        if (progress.lastResult == 0 || progress.lastResult > progress.lastAsked)
            break;
        progress.done += static_cast<int64_t>(progress.lastResult);
    }
    return progress;
}

} // namespace

struct CFile::Internal {
    int64_t tell() const { return std::max<int64_t>(fileSystem->tell(stream), 0); }

    void wroteUpTo(int64_t newPosition)
    {
        position = newPosition;
        length = std::max(length, position);
    }

    FILE* stream = nullptr;
    std::unique_ptr<uint8_t[]> loaded;
    int64_t length = 0; ///< 0 until it has been measured.
    int64_t position = 0;
    IFileSystem* fileSystem = nullptr;
};

CFile::CFile() : m_internal(std::make_unique<Internal>()) {}

CFile::~CFile()
{
    CFile::close();
}

bool CFile::open(const char* path, unsigned int flags)
{
    if (m_internal->stream)
        close();
    const char* mode = modeTextOf(flags);
    if (!path || !mode)
        return false;

    Internal& file = *m_internal;
    file.fileSystem = &fileSystemOf(path);
    file.stream = file.fileSystem->open(path, (std::string(mode) + (flags & modeNoInherit ? "e" : "")).c_str());
    if (!file.stream)
        return false;

    file.position = file.tell();
    FileInfo info{};
    if ((!(flags & modeCreate) || (flags & modeNoTruncate)) && file.fileSystem->stat(path, &info) == 0)
        file.length = static_cast<int64_t>(info.size);
    return true;
}

void CFile::close()
{
    if (m_internal->stream)
        m_internal->fileSystem->close(m_internal->stream);
    *m_internal = {};
}

uint8_t* CFile::load(const char* path)
{
    if (!open(path, modeRead | modeNoTruncate))
        return nullptr;
    const int64_t length = getLength();
    if (length == 0)
        return nullptr;

    auto& buffer = m_internal->loaded;
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    seek(0, begin);
    const int64_t done = buffer ? read(buffer.get(), length) : 0;
    if (done != length) {
        const std::string reason = std::generic_category().message(errno);
        QX_PRINT(Error, "CFile::load(): filename(%s), length(%lu), ret(%ld), %s\n", path, static_cast<uint64_t>(length),
                 done, reason.c_str());
        unload();
    }
    return buffer.get();
}

void CFile::unload()
{
    close();
}

int64_t CFile::read(void* buffer, int64_t count)
{
    Internal& file = *m_internal;
    if (!file.stream)
        return -1;
    const auto [done, lastAsked, lastResult] = transfer(count, [&](int64_t offset, size_t left) {
        return file.fileSystem->read(static_cast<char*>(buffer) + offset, 1, left, file.stream);
    });
    if (done < count)
        QX_PRINT(Error, "fread get error,total %jd has read %jd,expected %zu return %zu\n", count, done, lastAsked,
                 lastResult);
    file.position += done;
    return done;
}

int64_t CFile::write(const void* buffer, int64_t count)
{
    Internal& file = *m_internal;
    if (!file.stream)
        return -1;
    const auto [done, lastAsked, lastResult] = transfer(count, [&](int64_t offset, size_t left) {
        return file.fileSystem->write(static_cast<const char*>(buffer) + offset, 1, left, file.stream);
    });
    if (done < count)
        QX_PRINT(Error, "fwrite get error,total %jd has write %jd,expected %zu return %zu", count, done, lastAsked,
                 lastResult);
    file.wroteUpTo(file.tell());
    return done;
}

void CFile::flush()
{
    Internal& file = *m_internal;
    if (!file.stream)
        return;
    file.fileSystem->flush(file.stream);
    file.wroteUpTo(file.tell());
}

int64_t CFile::seek(int64_t offset, SeekPosition from)
{
    Internal& file = *m_internal;
    if (!file.stream)
        return 0;
    if ((from == begin && offset == file.position) || (from == current && offset == 0))
        return file.position;
    if (file.fileSystem->seek(file.stream, offset, from) < 0)
        return 0;
    file.position = file.tell();
    return file.position;
}

int64_t CFile::getPosition()
{
    return m_internal->position;
}

int64_t CFile::getLength()
{
    Internal& file = *m_internal;
    if (file.stream && file.length == 0) {
        const int64_t position = file.position;
        file.length = seek(0, end);
        seek(position, begin);
    }
    return file.length;
}

char* CFile::gets(char* buffer, int64_t size)
{
    Internal& file = *m_internal;
    if (!file.stream || size <= 0)
        return nullptr;
    if (size > INT_MAX) {
        QX_PRINT(Error, "Bytes need to be seeked has been over the KORVA_MAX_INT_VALUE.\n");
        return nullptr;
    }
    if (!file.fileSystem->gets(buffer, static_cast<int>(size), file.stream))
        return nullptr;
    file.position += static_cast<int64_t>(std::strlen(buffer));
    return buffer;
}

int CFile::puts(const char* text)
{
    Internal& file = *m_internal;
    if (!file.stream)
        return 0;
    const int result = file.fileSystem->puts(text, file.stream);
    // Asked rather than counted: in a file opened for appending, the text went to the end.
    if (result >= 0)
        file.wroteUpTo(file.tell());
    return result;
}

bool CFile::isOpen()
{
    return m_internal->stream != nullptr;
}

int64_t CFile::writev(const io_vec* list, int count)
{
    Internal& file = *m_internal;
    if (!file.stream)
        return -1;
    const int64_t written = file.fileSystem->writev(Platform::descriptorOf(file.stream), list, count);
    if (written > 0)
        file.wroteUpTo(file.position + written);
    return written;
}

bool CFile::access(const char* path, int mode)
{
    return path && fileSystemOf(path).access(path, mode) == 0;
}

bool CFile::makeDirectory(const char* path)
{
    return path && fileSystemOf(path).makeDirectory(path) == 0;
}

bool CFile::remove(const char* path)
{
    return path && fileSystemOf(path).remove(path) == 0;
}

bool CFile::removeDirectory(const char* path)
{
    return path && fileSystemOf(path).removeDirectory(path) == 0;
}

bool CFile::rename(const char* oldPath, const char* newPath)
{
    return oldPath && newPath && fileSystemOf(oldPath).rename(oldPath, newPath) == 0;
}

bool CFile::stat(const char* path, FileInfo& info)
{
    return path && fileSystemOf(path).stat(path, &info) == 0;
}

bool CFile::statFS(const char* path, uint64_t& userFreeBytes, uint64_t& totalBytes, uint64_t& totalFreeBytes)
{
    return path && fileSystemOf(path).statFS(path, &userFreeBytes, &totalBytes, &totalFreeBytes) == 0;
}

} // namespace Korva::Infra
