#pragma once

#include "api/common/HandleTable.h"
#include "api/iqx/IQXHandle.h"
#include "qxsdk/iqx.h"

namespace Korva::GenICam {

/// The handles of the main C interface. Those that are left when the process exits are destroyed then.
class CIQXCCommon {
public:
    static CIQXCCommon& getInstance();

    /// The one handle of that camera, made if need be.
    int createHandle(IQX_HANDLE* handle, const ICameraPtr& camera);
    int destroyHandle(IQX_HANDLE handle);
    /// Empty for any value that is not a living handle.
    std::shared_ptr<CIQXHandle> getHandle(IQX_HANDLE handle) { return m_handles.find(handle); }

private:
    void destroyHandlesAtExit();

    THandleTable<CIQXHandle> m_handles;
};

} // namespace Korva::GenICam
