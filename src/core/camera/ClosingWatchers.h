#pragma once

#include "qxsdk/memory/SharedPtr.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Korva::GenICam {

class CTLDeviceWrap;

/// Those who wait for a camera that another has connected: each is told when a connection of the camera has been
/// closed, on the thread of the camera's connection events ("cameraState") and in turn with them, so that it may
/// connect the camera there. A camera that has no connection subscribers has no such thread, and tells nobody, which it
/// logs.
class CClosingWatchers {
public:
    using Watcher = std::function<void()>;

    /// The watcher is told until the answer is dropped, and not after that.
    [[nodiscard]] std::shared_ptr<void> watch(Watcher watcher);
    /// Only queues the telling, so any thread may call it under any lock of the camera.
    void tell(const Memory::TWeakPtr<CTLDeviceWrap>& device);

private:
    std::mutex m_mutex; ///< held only to copy or change the list
    std::vector<std::weak_ptr<const Watcher>> m_watchers;
};

} // namespace Korva::GenICam
