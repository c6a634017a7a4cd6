#include "transport/gige/FilterBinding.h"

#include "transport/gige/filter/FilterProtocol.h"

namespace Korva::KRGenTL {

std::shared_ptr<FilterBinding> FilterBinding::bind(const MacAddress& adapter, uint16_t port,
                                                   std::function<void()> onLinkDown)
{
    uint64_t handle = 0;
    return bindFilter(adapter.data(), port, &handle) ? std::make_shared<FilterBinding>(handle, std::move(onLinkDown))
                                                     : nullptr;
}

FilterBinding::FilterBinding(uint64_t handle, std::function<void()> onLinkDown)
    : m_handle(handle), m_onLinkDown(std::move(onLinkDown))
{
    setNetworkEventCallback(m_handle, networkEventNotify, this);
}

FilterBinding::~FilterBinding()
{
    unbindFilter(m_handle);
}

void FilterBinding::networkEventNotify(uint64_t /*handle*/, int32_t event, void* binding)
{
    const std::function<void()> onLinkDown = static_cast<FilterBinding*>(binding)->m_onLinkDown;
    if (event == Filter::Notification::linkDown)
        onLinkDown();
}

} // namespace Korva::KRGenTL
