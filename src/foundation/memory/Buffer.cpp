/*
 * Implements a growable byte buffer that is a single pointer to a malloc allocation, with sizes
 * and growth step in a header before the bytes. Every growth goes through grow, which reallocates
 * header and bytes together and may move them, so pointers from getBuffer do not outlive it. A
 * failed growth is logged and leaves the old contents in place.
 */
#include "qxsdk/memory/Buffer.h"

#include "qxsdk/infra/PrintLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Korva::Memory {

/// One allocation: this header, then `capacity` bytes.
struct alignas(std::max_align_t) CBuffer::Storage {
    size_t size;
    size_t capacity;
    size_t step;

    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
};

namespace {

/// More than can be allocated, and small enough that sums of it do not overflow.
constexpr size_t tooLarge = SIZE_MAX / 4;

} // namespace

CBuffer::CBuffer() noexcept = default;

CBuffer::~CBuffer()
{
    reset();
}

void CBuffer::reset()
{
    std::free(std::exchange(m_storage, nullptr));
}

void* CBuffer::getBuffer() const
{
    // Null while the size is 0, even if capacity has been reserved.
    return size() > 0 ? m_storage->bytes() : nullptr;
}

size_t CBuffer::size() const
{
    return m_storage ? m_storage->size : 0;
}

size_t CBuffer::capacity() const
{
    return m_storage ? m_storage->capacity : 0;
}

size_t CBuffer::putBuffer(const void* bytes, size_t n)
{
    if (!bytes || n == 0)
        return 0;

    // The bytes may be our own, and then move with us.
    const uintptr_t ownOffset = reinterpret_cast<uintptr_t>(bytes) - reinterpret_cast<uintptr_t>(getBuffer());
    const bool areOwn = ownOffset < size();

    // With a step of 1000, adding 200 bytes to 900 asks for 1100 and gets 2000. The cap on n keeps
    // the sum from wrapping, and grow then refuses it.
    if (n > capacity() - size() && !grow(roundedToStep(size() + std::min(n, tooLarge)),
                                         " CBuffer putbuffer Malloc fail:\n", "CBuffer putbuffer ReMalloc fail:\n"))
        return 0;
    std::memmove(m_storage->bytes() + size(), areOwn ? m_storage->bytes() + ownOffset : bytes, n);
    m_storage->size += n;
    return n;
}

void CBuffer::reserve(size_t n)
{
    // Takes n exactly, without rounding to the step. The size stays as it was.
    if (!m_storage || n > capacity())
        grow(n, " CBuffer resize Malloc fail:\n", " CBuffer reserve Malloc fail:\n");
}

void CBuffer::resize(size_t n)
{
    if (m_storage && n <= capacity())
        m_storage->size = n;
    else if (grow(roundedToStep(n), " CBuffer resize Malloc fail:\n", " CBuffer resize ReMalloc fail:\n"))
        m_storage->size = capacity();
}

void CBuffer::setIncreasedSize(size_t step)
{
    // The step lives in the header, so a buffer without storage first gets one, with that much
    // capacity. Later calls change only the step.
    if (m_storage || grow(step, " CBuffer setIncreasedSize Malloc fail:\n", ""))
        m_storage->step = std::min(step, tooLarge);
}

/// On failure logs the first text if there is no storage yet, else the second.
bool CBuffer::grow(size_t newCapacity, const char* firstFailure, const char* laterFailure)
{
    // Saved before realloc, which may free the old header. A null m_storage makes realloc act as
    // malloc, and the header then starts with size and step 0.
    const Storage header{size(), newCapacity, m_storage ? m_storage->step : 0};
    void* grown = newCapacity < tooLarge ? std::realloc(m_storage, sizeof(Storage) + newCapacity) : nullptr;
    if (!grown) {
        Infra::logInfo("%s", m_storage ? laterFailure : firstFailure);
        return false;
    }
    m_storage = static_cast<Storage*>(grown);
    *m_storage = header;
    return true;
}

size_t CBuffer::roundedToStep(size_t n) const
{
    const size_t step = m_storage ? m_storage->step : 0;
    return step == 0 || n >= tooLarge ? n : (n + step - 1) / step * step;
}

} // namespace Korva::Memory
