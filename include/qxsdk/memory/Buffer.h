#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <cstddef>

namespace Korva::Memory {

/// A growable array of bytes, without a lock. When memory runs out, an operation logs it and changes nothing.
class QX_API CBuffer {
public:
    CBuffer() noexcept;
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;
    ~CBuffer();

    /// Frees the storage and forgets the growth step.
    void reset();

    /// The bytes, or null while there are none; valid until the buffer grows.
    void* getBuffer() const;
    size_t size() const;
    size_t capacity() const;

    /// Appends n bytes and returns n, or 0 on failure.
    size_t putBuffer(const void* bytes, size_t n);
    /// Grows the capacity to exactly n.
    void reserve(size_t n);
    /// Sets the size to n, leaving new bytes undefined. If the buffer has to grow by steps, it takes them whole.
    void resize(size_t n);
    /// Makes putBuffer and resize grow to multiples of step (0 for exact growth). A new buffer reserves one step.
    void setIncreasedSize(size_t step);

private:
    struct QX_LOCAL Storage;

    QX_LOCAL bool grow(size_t newCapacity, const char* firstFailure, const char* laterFailure);
    QX_LOCAL size_t roundedToStep(size_t n) const;

    Storage* m_storage = nullptr;
};

} // namespace Korva::Memory
