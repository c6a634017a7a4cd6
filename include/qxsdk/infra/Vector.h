#pragma once

#include "qxsdk/infra/Allocator.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

namespace Korva::Infra {

/// The growable array of the exported signatures: three pointers into storage from CAllocator. The capacity runs
/// 1, 2, 4, 8...; elements move only when it grows. Not guarded against concurrent change.
template <class T>
class TVector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    TVector() noexcept = default;
    TVector(std::initializer_list<T> elements) : TVector(elements.begin(), elements.end(), elements.size()) {}
    /// The copy has the capacity of the source.
    TVector(const TVector& other) : TVector(other.begin(), other.end(), other.capacity()) {}
    TVector(TVector&& other) noexcept { swap(other); }

    ~TVector()
    {
        clear();
        CAllocator::dealocate(m_begin, capacity() * sizeof(T));
    }

    TVector& operator=(TVector other) noexcept
    {
        swap(other);
        return *this;
    }

    void swap(TVector& other) noexcept
    {
        std::swap(m_begin, other.m_begin);
        std::swap(m_end, other.m_end);
        std::swap(m_endOfStorage, other.m_endOfStorage);
    }

    size_t size() const noexcept { return static_cast<size_t>(m_end - m_begin); }
    size_t capacity() const noexcept { return static_cast<size_t>(m_endOfStorage - m_begin); }
    bool empty() const noexcept { return m_begin == m_end; }

    /// Unchecked access.
    T& operator[](size_t index) { return m_begin[index]; }
    const T& operator[](size_t index) const { return m_begin[index]; }

    iterator begin() noexcept { return m_begin; }
    iterator end() noexcept { return m_end; }
    const_iterator begin() const noexcept { return m_begin; }
    const_iterator end() const noexcept { return m_end; }

    /// Takes its argument by value, so it may be an element of this vector.
    void push_back(T element)
    {
        if (m_end == m_endOfStorage)
            grow();
        ::new (static_cast<void*>(m_end)) T(std::move(element));
        ++m_end;
    }

    /// Removes one element and returns the position of the next.
    iterator erase(iterator position)
    {
        std::move(position + 1, m_end, position);
        std::destroy_at(--m_end);
        return position;
    }

    /// Destroys the elements and keeps the storage.
    void clear() noexcept
    {
        std::destroy(m_begin, m_end);
        m_end = m_begin;
    }

private:
    template <class Iterator>
    TVector(Iterator first, Iterator last, size_t room) : TVector()
    {
        m_begin = m_end = static_cast<T*>(CAllocator::allocate(room * sizeof(T)));
        m_endOfStorage = m_begin + room;
        m_end = std::uninitialized_copy(first, last, m_begin);
    }

    void grow()
    {
        const size_t room = m_begin ? 2 * capacity() : 1;
        TVector(std::make_move_iterator(m_begin), std::make_move_iterator(m_end), room).swap(*this);
    }

    T* m_begin = nullptr;
    T* m_end = nullptr;
    T* m_endOfStorage = nullptr;
};

} // namespace Korva::Infra
