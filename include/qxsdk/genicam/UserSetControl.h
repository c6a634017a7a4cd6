#pragma once

#include "qxsdk/export.h"
#include "qxsdk/memory/SharedPtr.h"

#include <cstdint>

namespace Korva::GenICam {

/// The sets of feature values that a camera stores; made by CSystem::createUserSetControl().
///
/// A call takes several steps on the camera, and one that fails does not undo the earlier ones. Any thread may call,
/// but the steps of two calls on one camera may interleave. The control does not keep its ICamera: once that has been
/// released, every call fails with the last error 0x1000000B.
class QX_API IUserSetControl {
public:
    enum EConfigSet : int32_t {
        configSetDefault = 0, ///< the factory's settings
        configSetUserSet1 = 1,
        configSetUserSet2 = 2,
        configSetInvalid = 3,
    };

    virtual ~IUserSetControl() = default;

    /// Loads the factory's settings, and makes them those that the camera starts with.
    virtual bool restoreDefault() = 0;
    /// Loads a set, and makes it the one that the camera starts with.
    virtual bool setCurrentUserSet(EConfigSet set) = 0;
    /// Stores the camera's present settings in a set.
    virtual bool saveUserSet(EConfigSet set) = 0;
    /// The set that was selected last; configSetInvalid when that cannot be read, or is none of the three.
    virtual EConfigSet getCurrentUserSet() = 0;
    /// Whether the camera has all four user-set features, and at least one of them is available now.
    virtual bool isAvailable() = 0;
};

using IUserSetControlPtr = Memory::TSharedPtr<IUserSetControl>;

} // namespace Korva::GenICam
