#include "foundation/infra/FileSystemHooks.h"
#include "foundation/utils/Text.h"
#include "qxsdk/infra/File.h"

#include <utility>

namespace Korva::Infra {

namespace {

constexpr int64_t noSearch = -1;

} // namespace

struct CFileFind::Internal {
    /// A file system finds the directory in the entry that it is to fill.
    FileInfo* nextEntry()
    {
        copyText(entry.name, directory.view());
        return &entry;
    }

    int64_t handle = noSearch;
    FileInfo entry{};
    IFileSystem* fileSystem = nullptr;
    CString directory;
};

CFileFind::CFileFind() : m_internal(std::make_unique<Internal>()) {}

CFileFind::~CFileFind()
{
    CFileFind::close();
}

bool CFileFind::findFile(const char* pattern)
{
    close();
    if (!pattern)
        return false;
    Internal& search = *m_internal;
    search.directory = CString(directoryOf(pattern));
    search.fileSystem = &fileSystemOf(pattern);
    search.handle = search.fileSystem->findFirst(pattern, search.nextEntry());
    return search.handle != noSearch;
}

bool CFileFind::findNextFile()
{
    Internal& search = *m_internal;
    return search.handle != noSearch && search.fileSystem->findNext(search.handle, search.nextEntry()) != -1;
}

void CFileFind::close()
{
    if (m_internal->handle != noSearch)
        m_internal->fileSystem->findClose(std::exchange(m_internal->handle, noSearch));
}

uint64_t CFileFind::getLength()
{
    return m_internal->entry.size;
}

CString CFileFind::getFileName()
{
    return m_internal->entry.name;
}

CString CFileFind::getFilePath()
{
    return m_internal->directory + m_internal->entry.name;
}

bool CFileFind::isReadOnly()
{
    return m_internal->entry.attributes & FileInfo::readOnly;
}

bool CFileFind::isDirectory()
{
    return m_internal->entry.attributes & FileInfo::directory;
}

bool CFileFind::isHidden()
{
    return m_internal->entry.attributes & FileInfo::hidden;
}

bool CFileFind::isNormal()
{
    return (m_internal->entry.attributes & 0xFFFF) == 0;
}

} // namespace Korva::Infra
