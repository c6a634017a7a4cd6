#pragma once

#include "core/Errors.h"
#include "qxsdk/memory/SharedPtr.h"

namespace Korva::GenICam {

/// An owner of the registry's camera; or an empty pointer, with the last error "camera offline".
template <class T>
Memory::TSharedPtr<T> lockOrOffline(const Memory::TWeakPtr<T>& weak, DUzEre::CallSite site = {})
{
    Memory::TSharedPtr<T> owner = weak.lock();
    if (!owner)
        QX_FAIL_AT(site, CoreError::Offline, "camera offline");
    return owner;
}

/// An owner of the object; or an empty pointer, with the last error "The camera could not be found...".
template <class T>
Memory::TSharedPtr<T> lockOrNotFound(const Memory::TWeakPtr<T>& weak, DUzEre::CallSite site = {})
{
    Memory::TSharedPtr<T> owner = weak.lock();
    if (!owner)
        QX_FAIL_AT(site, CoreError::CameraNotFound, "The camera could not be found...");
    return owner;
}

} // namespace Korva::GenICam
