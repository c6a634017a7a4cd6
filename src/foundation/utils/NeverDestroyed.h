#pragma once

#include <new>
#include <utility>

namespace Korva {

/// A static object whose destructor never runs, for state that other threads and exit-time destructors still use
/// while the process ends:
///
///     static NeverDestroyed<Registry> registry;
///     return *registry;
template <class T>
class NeverDestroyed {
public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args)
    {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }

    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& operator*() { return *operator->(); }
    T* operator->() { return std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace Korva
