#pragma once

#include "transport/gev/IpText.h"

#include <functional>
#include <memory>

namespace Korva::KRGenTL {

/// Owns one binding of the filter driver.
class FilterBinding {
public:
    /// Null when the driver refuses. `onLinkDown` runs on the driver client's notification thread. It must own what it
    /// uses, and may destroy the binding.
    static std::shared_ptr<FilterBinding> bind(const MacAddress& adapter, uint16_t port,
                                               std::function<void()> onLinkDown);

    FilterBinding(uint64_t handle, std::function<void()> onLinkDown);
    FilterBinding(const FilterBinding&) = delete;
    FilterBinding& operator=(const FilterBinding&) = delete;
    ~FilterBinding();

    uint64_t handle() const { return m_handle; }

private:
    static void networkEventNotify(uint64_t handle, int32_t event, void* binding);

    const uint64_t m_handle;
    const std::function<void()> m_onLinkDown;
};

} // namespace Korva::KRGenTL
