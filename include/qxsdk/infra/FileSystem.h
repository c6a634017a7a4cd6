#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstdint>
#include <cstdio>

namespace Korva::Infra {

struct FileInfo {
    /// The attributes that a search reports. Hidden is a name that starts with a dot; read-only, a file that nobody
    /// has the permission to write. The default file system never reports system or archive.
    enum Attribute : uint32_t { readOnly = 0x01, hidden = 0x02, system = 0x04, directory = 0x10, archive = 0x20 };

    char name[260];       ///< The path given to stat, or the entry's name in a search.
    uint32_t attributes;  ///< From stat the mode bits (directory 0x4000, file 0x8000), from a search Attribute bits.
    int64_t creationTime; ///< Seconds since 1970-01-01 UTC; the last change of status where the birth is not kept.
    int64_t accessTime;
    int64_t writeTime;
    uint64_t size;
};

struct io_vec {
    void* base;
    size_t length;
};

/// The primitive operations behind CFile and CFileFind. Each has the arguments and results of its namesake in the C
/// library. A stream is only passed back to the file system that opened it, except that CFile::writev asks the C
/// library for its descriptor.
class QX_API IFileSystem {
public:
    virtual ~IFileSystem();

    virtual FILE* open(const char* path, const char* mode) = 0;
    virtual int close(FILE* stream) = 0;
    virtual size_t read(void* buffer, size_t size, size_t count, FILE* stream) = 0;
    virtual size_t write(const void* buffer, size_t size, size_t count, FILE* stream) = 0;
    virtual int flush(FILE* stream) = 0;
    virtual int seek(FILE* stream, int64_t offset, int origin) = 0;
    virtual int64_t tell(FILE* stream) = 0;
    virtual char* gets(char* buffer, int size, FILE* stream) = 0;
    virtual int puts(const char* text, FILE* stream) = 0;
    virtual int rename(const char* oldPath, const char* newPath) = 0;
    virtual int remove(const char* path) = 0;
    /// The handle of a new search, whose first entry is in info; -1 if nothing matches.
    virtual int64_t findFirst(const char* pattern, FileInfo* info) = 0;
    /// 0, or -1 at the end.
    virtual int findNext(int64_t handle, FileInfo* info) = 0;
    virtual int findClose(int64_t handle) = 0;
    virtual int makeDirectory(const char* path) = 0;
    virtual int removeDirectory(const char* path) = 0;
    virtual int statFS(const char* path, uint64_t* userFreeBytes, uint64_t* totalBytes, uint64_t* totalFreeBytes) = 0;
    virtual int access(const char* path, int mode) = 0;
    virtual int stat(const char* path, FileInfo* info) = 0;
    virtual int64_t writev(int descriptor, const io_vec* list, int count) = 0;
};

/// The system's own files. It creates them for their owner alone, and has no gather write.
class QX_API FileDefaultOpt : public IFileSystem {
public:
    FILE* open(const char* path, const char* mode) override;
    int close(FILE* stream) override;
    size_t read(void* buffer, size_t size, size_t count, FILE* stream) override;
    size_t write(const void* buffer, size_t size, size_t count, FILE* stream) override;
    int flush(FILE* stream) override;
    int seek(FILE* stream, int64_t offset, int origin) override;
    int64_t tell(FILE* stream) override;
    char* gets(char* buffer, int size, FILE* stream) override;
    int puts(const char* text, FILE* stream) override;
    int rename(const char* oldPath, const char* newPath) override;
    int remove(const char* path) override;
    int64_t findFirst(const char* pattern, FileInfo* info) override;
    int findNext(int64_t handle, FileInfo* info) override;
    int findClose(int64_t handle) override;
    int makeDirectory(const char* path) override;
    int removeDirectory(const char* path) override;
    int statFS(const char* path, uint64_t* userFreeBytes, uint64_t* totalBytes, uint64_t* totalFreeBytes) override;
    int access(const char* path, int mode) override;
    int stat(const char* path, FileInfo* info) override;
    int64_t writev(int descriptor, const io_vec* list, int count) override;
};

/// Routes the paths that begin with the prefix (cut to 255 characters) to a file system, which must outlive the hook
/// and what was opened through it. Null removes the first hook of that prefix. There are 31 places: a new hook takes
/// the first free one, or is ignored, and the first that matches a path wins.
QX_API void hookFileSystem(const char* prefix, IFileSystem* fileSystem);

} // namespace Korva::Infra
