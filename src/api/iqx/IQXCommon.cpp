#include "api/iqx/IQXCommon.h"

#include "foundation/utils/NeverDestroyed.h"
#include "platform/Process.h"

#include <cstdlib>

namespace Korva::GenICam {

CIQXCCommon& CIQXCCommon::getInstance()
{
    static NeverDestroyed<CIQXCCommon> instance;
    return *instance;
}

int CIQXCCommon::createHandle(IQX_HANDLE* handle, const ICameraPtr& camera)
{
    const char* key = camera ? camera->getKey() : nullptr;
    if (!key) {
        QX_LOG_ERROR("The cameraSptr is NULL!");
        return IQX_ERR_OBJECT_MISSING;
    }
    destroyHandlesAtExit();
    try {
        *handle = m_handles.findOrAdd(key, [&] { return CIQXHandle::create(camera); }).get();
        return IQX_OK;
    } catch (const std::bad_alloc&) {
        QX_LOG_ERROR("Create handle fail!");
        return IQX_ERR_HANDLE;
    }
}

int CIQXCCommon::destroyHandle(IQX_HANDLE handle)
{
    const std::shared_ptr<CIQXHandle> owner = m_handles.take(handle);
    if (!owner) {
        QX_LOG_ERROR("The handleSptr is NULL!");
        return IQX_ERR_HANDLE;
    }
    owner->destroy();
    return IQX_OK;
}

/// There is a camera by now, so the core has its exit handler already, and this one runs before it.
void CIQXCCommon::destroyHandlesAtExit()
{
    static const int process = Platform::processId();
    [[maybe_unused]] static const int registered = std::atexit([] {
        // A forked child has none of the threads, and must leave its parent's cameras alone.
        if (Platform::processId() != process)
            return;
        for (const auto& owner : getInstance().m_handles.takeAll())
            containExceptions("exit", [&] { owner->destroy(true); });
    });
}

} // namespace Korva::GenICam
