#pragma once

#include "qxsdk/memory/SharedCount.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace Korva::Memory {

template <class T>
class TWeakPtr;
template <class T>
class TEnableSharedFromThis;

namespace Detail {
template <class From, class To>
using IfConvertible = std::enable_if_t<std::is_convertible_v<From*, To*>, int>;
}

/// The shared owner of every object that crosses the library's interface. The object is released once, on the thread
/// that drops the last use. Different pointers to one object may be used on different threads at once; one pointer
/// must not be written while another thread reads it.
template <class T>
class TSharedPtr {
public:
    using element_type = T;

    TSharedPtr() noexcept = default;
    TSharedPtr(std::nullptr_t) noexcept {}

    /// Takes an object made with new; it is deleted even if this constructor throws.
    template <class U, Detail::IfConvertible<U, T> = 0>
    explicit TSharedPtr(U* object) : m_object(object)
    {
        static_assert(sizeof(U) > 0, "an incomplete type cannot be deleted");
        try {
            m_count = new Detail::sp_counted_impl_p<U>(object);
        } catch (...) {
            delete object;
            throw;
        }
        introduceOwner(object, object);
    }

    /// Takes an object that deleter(object) releases.
    template <class U, class D, Detail::IfConvertible<U, T> = 0>
    TSharedPtr(U* object, D deleter) : m_object(object)
    {
        try {
            m_count = new Detail::sp_counted_impl_pd<U*, D>(object, std::move(deleter));
        } catch (...) {
            deleter(object);
            throw;
        }
        introduceOwner(object, object);
    }

    /// Points to object, and shares the ownership of owner, which keeps it alive.
    template <class U>
    TSharedPtr(const TSharedPtr<U>& owner, T* object) noexcept : m_object(object), m_count(owner.m_count)
    {
        if (m_count)
            m_count->addUse();
    }

    TSharedPtr(const TSharedPtr& other) noexcept : TSharedPtr(other, other.m_object) {}
    TSharedPtr(TSharedPtr&& other) noexcept { swap(other); }

    template <class U, Detail::IfConvertible<U, T> = 0>
    TSharedPtr(TSharedPtr<U> other) noexcept : m_object(other.m_object), m_count(std::exchange(other.m_count, nullptr))
    {}

    ~TSharedPtr()
    {
        if (m_count)
            m_count->releaseUse();
    }

    /// The old object is released last, so it may own the new one.
    TSharedPtr& operator=(TSharedPtr other) noexcept
    {
        swap(other);
        return *this;
    }

    void swap(TSharedPtr& other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_count, other.m_count);
    }

    /// Takes the arguments of any constructor; without arguments the pointer becomes empty.
    template <class... Args>
    void reset(Args&&... args)
    {
        TSharedPtr(std::forward<Args>(args)...).swap(*this);
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    std::add_lvalue_reference_t<T> operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    long use_count() const noexcept { return m_count ? static_cast<long>(m_count->uses()) : 0; }

    template <class U>
    bool operator==(const TSharedPtr<U>& other) const noexcept
    {
        return m_object == other.get();
    }

    template <class U>
    bool operator!=(const TSharedPtr<U>& other) const noexcept
    {
        return m_object != other.get();
    }

    bool operator==(std::nullptr_t) const noexcept { return m_object == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return m_object != nullptr; }

private:
    template <class U>
    friend class TSharedPtr;
    template <class U>
    friend class TWeakPtr;

    template <class Self, class U>
    void introduceOwner(const TEnableSharedFromThis<Self>* base, U* object) noexcept
    {
        if (base && base->m_weakThis.expired())
            base->m_weakThis = TSharedPtr<Self>(*this, const_cast<std::remove_cv_t<U>*>(object));
    }

    void introduceOwner(const volatile void*, const volatile void*) noexcept {}

    T* m_object = nullptr;
    Detail::sp_counted_base* m_count = nullptr;
};

/// Observes an object of a TSharedPtr without keeping it alive.
template <class T>
class TWeakPtr {
public:
    TWeakPtr() noexcept = default;
    TWeakPtr(const TWeakPtr& other) noexcept : TWeakPtr(other.m_object, other.m_count) {}
    TWeakPtr(TWeakPtr&& other) noexcept { swap(other); }

    template <class U, Detail::IfConvertible<U, T> = 0>
    TWeakPtr(const TSharedPtr<U>& owner) noexcept : TWeakPtr(owner.m_object, owner.m_count)
    {}

    ~TWeakPtr()
    {
        if (m_count)
            m_count->releaseWeak();
    }

    TWeakPtr& operator=(TWeakPtr other) noexcept
    {
        swap(other);
        return *this;
    }

    void swap(TWeakPtr& other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_count, other.m_count);
    }

    void reset() noexcept { TWeakPtr().swap(*this); }
    bool expired() const noexcept { return !m_count || m_count->uses() == 0; }

    /// An owner of the object, or an empty pointer once it has been released.
    TSharedPtr<T> lock() const noexcept
    {
        TSharedPtr<T> owner;
        if (m_count && m_count->addUseIfAlive()) {
            owner.m_object = m_object;
            owner.m_count = m_count;
        }
        return owner;
    }

private:
    TWeakPtr(T* object, Detail::sp_counted_base* count) noexcept : m_object(object), m_count(count)
    {
        if (m_count)
            m_count->addWeak();
    }

    T* m_object = nullptr;
    Detail::sp_counted_base* m_count = nullptr;
};

/// A public base that lets an object obtain a TSharedPtr to itself.
template <class T>
class TEnableSharedFromThis {
public:
    /// Empty while no TSharedPtr owns the object, as in its constructor and destructor.
    TSharedPtr<T> shared_from_this() noexcept { return m_weakThis.lock(); }
    TSharedPtr<const T> shared_from_this() const noexcept { return m_weakThis.lock(); }
    TWeakPtr<T> weak_from_this() noexcept { return m_weakThis; }

protected:
    TEnableSharedFromThis() noexcept = default;
    /// A copy is another object, with an owner of its own.
    TEnableSharedFromThis(const TEnableSharedFromThis&) noexcept {}
    TEnableSharedFromThis& operator=(const TEnableSharedFromThis&) noexcept { return *this; }
    ~TEnableSharedFromThis() = default;

private:
    template <class U>
    friend class TSharedPtr;

    mutable TWeakPtr<T> m_weakThis;
};

/// Makes a T from the arguments, and its first owner.
template <class T, class... Args>
TSharedPtr<T> makeShared(Args&&... args)
{
    return TSharedPtr<T>(new T(std::forward<Args>(args)...));
}

template <class T, class U>
TSharedPtr<T> staticPointerCast(const TSharedPtr<U>& pointer) noexcept
{
    return TSharedPtr<T>(pointer, static_cast<T*>(pointer.get()));
}

/// Empty if the object is not a T.
template <class T, class U>
TSharedPtr<T> dynamicPointerCast(const TSharedPtr<U>& pointer) noexcept
{
    T* object = dynamic_cast<T*>(pointer.get());
    return object ? TSharedPtr<T>(pointer, object) : TSharedPtr<T>();
}

} // namespace Korva::Memory
