#pragma once

#include "qxsdk/infra/FileSystem.h"
#include "qxsdk/infra/String.h"

#include <memory>

namespace Korva::Infra {

/// A buffered file, for one thread at a time. While it is closed, read, write and writev return -1, and all else 0,
/// null or false.
class QX_API CFile {
public:
    /// One of the first three, with any of the others.
    enum OpenFlags : unsigned int {
        modeRead = 0,
        modeWrite = 1, ///< Creates or truncates.
        modeReadWrite = 2,
        modeNoInherit = 0x0080,  ///< Closed in the programs that this process starts.
        modeCreate = 0x1000,     ///< Makes modeReadWrite create or truncate.
        modeNoTruncate = 0x2000, ///< Appends instead of truncating.
    };

    enum SeekPosition { begin, current, end };

    CFile();
    virtual ~CFile();

    /// Closes what was open before.
    virtual bool open(const char* path, unsigned int flags = modeRead);
    virtual void close();
    /// Opens a file and returns its getLength() bytes, which last until it is closed. Null if it cannot be read, or
    /// is empty; an empty one stays open.
    virtual uint8_t* load(const char* path);
    virtual void unload();
    /// Both return the bytes done, and log an error if they are fewer than count, even at the end of the file.
    virtual int64_t read(void* buffer, int64_t count);
    virtual int64_t write(const void* buffer, int64_t count);
    virtual void flush();
    /// The new position; 0 on failure, which leaves the position as it was.
    virtual int64_t seek(int64_t offset, SeekPosition from);
    virtual int64_t getPosition();
    virtual int64_t getLength();
    /// As fgets and fputs.
    virtual char* gets(char* buffer, int64_t size);
    virtual int puts(const char* text);
    virtual bool isOpen();
    /// The bytes written; -1 on the default file system.
    virtual int64_t writev(const io_vec* list, int count);

    /// The mode is 0 for existence, or 4 for reading plus 2 for writing.
    static bool access(const char* path, int mode);
    static bool makeDirectory(const char* path);
    static bool remove(const char* path);
    static bool removeDirectory(const char* path);
    /// On the file system of the old path.
    static bool rename(const char* oldPath, const char* newPath);
    static bool stat(const char* path, FileInfo& info);
    static bool statFS(const char* path, uint64_t& userFreeBytes, uint64_t& totalBytes, uint64_t& totalFreeBytes);

private:
    struct Internal;
    const std::unique_ptr<Internal> m_internal;
};

/// A search of one directory, for one thread at a time.
class QX_API CFileFind {
public:
    CFileFind();
    virtual ~CFileFind();

    /// Goes to the first entry that matches; false if there is none. What follows the pattern's last '/' may hold the
    /// shell's wildcards. They match "." and ".." too, and "*.*" matches every name.
    virtual bool findFile(const char* pattern);
    virtual bool findNextFile();
    virtual void close();

    /// These describe the current entry.
    virtual uint64_t getLength();
    virtual CString getFileName();
    /// The pattern's directory, then the name.
    virtual CString getFilePath();
    virtual bool isReadOnly();
    virtual bool isDirectory();
    virtual bool isHidden();
    /// True if it has no attribute.
    virtual bool isNormal();

private:
    struct Internal;
    const std::unique_ptr<Internal> m_internal;
};

} // namespace Korva::Infra
