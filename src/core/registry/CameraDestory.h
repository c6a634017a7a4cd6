#pragma once

#include "qxsdk/memory/SharedPtr.h"

#include <utility>

namespace Korva::GenICam {

/// The deleter of cameras and interface records. Their classes befriend it and keep their constructors and destructors
/// private, so that only the registry makes them and only their last shared pointer destroys them.
struct CameraDestory {
    template <class T, class... Arguments>
    static Memory::TSharedPtr<T> make(Arguments&&... arguments)
    {
        return Memory::TSharedPtr<T>(new T(std::forward<Arguments>(arguments)...), CameraDestory{});
    }

    template <class T>
    void operator()(T* object) const
    {
        delete object;
    }
};

} // namespace Korva::GenICam
