/*
 * Connects an application's callbacks to one camera's device through the process-wide event
 * factory, and takes them off again. The members that take a callback forward to Impl, where the
 * record type selects the template instance. A callback with a user pointer is first turned into a
 * plain bridge by TExCallbackList and then takes the plain path, so both kinds treat the message
 * channel alike. The manager's only state is a weak reference to the device, so another manager of
 * the same device can undo a subscription.
 */
#include "core/events/InternalEventManager.h"

#include "core/camera/CameraImpl.h"
#include "core/camera/TLDeviceWrap.h"
#include "core/events/EventFactory.h"
#include "core/events/ExCallbackList.h"

#include <type_traits>

namespace Korva::GenICam {

class CInternalEventManager::Impl {
public:
    // A null camera is logged and leaves m_tlDevice empty; the object is still built, and its
    // later calls hand the empty reference to the factory.
    explicit Impl(const Memory::TSharedPtr<CInternalCamera>& camera)
    {
        if (camera)
            m_tlDevice = camera->impl().getTLDevice();
        else
            QX_LOG_ERROR("camera is invalid.");
    }

    template <typename Record>
    bool subscribe(const Proc<Record>& proc)
    {
        // Attached first, so that a refused callback does not open the channel.
        if (!CEventFactory::getInstance()->attach(m_tlDevice, proc))
            return false;
        if constexpr (std::is_same_v<Record, SMsgChannelArg> || std::is_same_v<Record, SMsgEventArg>) {
            if (const auto device = m_tlDevice.lock())
                device->openMessageChannel(messageChannel);
        }
        return true;
    }

    template <typename Record>
    bool unsubscribe(const Proc<Record>& proc)
    {
        // A failed detach ends here, so a mistaken call cannot close the channel under other
        // listeners.
        if (!CEventFactory::getInstance()->detach(m_tlDevice, proc))
            return false;
        if constexpr (std::is_same_v<Record, SMsgEventArg>) {
            if (const auto device = m_tlDevice.lock())
                device->closeMessageChannel(messageChannel);
        }
        return true;
    }

    template <typename Record>
    bool subscribe(const ProcEx<Record>& proc, void* user)
    {
        const auto attach = [this](const Proc<Record>& bridge) { return subscribe(bridge); };
        // If the attach is refused, nothing has to be taken back: the list holds the bridge
        // weakly, so its entry expires with the bridge's last owner and the next search drops it.
        // The same pair can then be tried again.
        return TExCallbackList<Record, void*>::instance().attach(m_tlDevice.lock(), proc, user, attach);
    }

    template <typename Record>
    bool unsubscribe(const ProcEx<Record>& proc, void* user)
    {
        const auto detach = [this](const Proc<Record>& bridge) { return unsubscribe(bridge); };
        // The list looks the pair up without regard to the camera; it is the detach from this
        // device that fails when the pair serves another one.
        return TExCallbackList<Record, void*>::instance().detach(proc, user, detach, "detach fail.");
    }

private:
    // Opening and closing must name the same channel.
    static constexpr uint16_t messageChannel = 0;

    // Weak, so that a manager does not keep its device alive; the channel steps lock it first and
    // are skipped once it is gone.
    Memory::TWeakPtr<CTLDeviceWrap> m_tlDevice;
};

CInternalEventManager::CInternalEventManager(const Memory::TSharedPtr<CInternalCamera>& camera)
    : m_impl(std::make_unique<Impl>(camera))
{}

// Defined where Impl is complete, which std::unique_ptr needs to delete it.
CInternalEventManager::~CInternalEventManager() = default;

bool CInternalEventManager::subscribeConnectArgs(const Proc<SConnectArg>& proc)
{
    return m_impl->subscribe(proc);
}

bool CInternalEventManager::unsubscribeConnectArgs(const Proc<SConnectArg>& proc)
{
    return m_impl->unsubscribe(proc);
}

// The second argument selects the overload that goes through TExCallbackList.
bool CInternalEventManager::subscribeConnectArgsEx(const ProcEx<SConnectArg>& proc, void* pUser)
{
    return m_impl->subscribe(proc, pUser);
}

bool CInternalEventManager::unsubscribeConnectArgsEx(const ProcEx<SConnectArg>& proc, void* pUser)
{
    return m_impl->unsubscribe(proc, pUser);
}

bool CInternalEventManager::subscribeParamUpdate(const Proc<SParamUpdataArg>& proc)
{
    return m_impl->subscribe(proc);
}

bool CInternalEventManager::unsubscribeParamUpdate(const Proc<SParamUpdataArg>& proc)
{
    return m_impl->unsubscribe(proc);
}

bool CInternalEventManager::subscribeParamUpdateEx(const ProcEx<SParamUpdataArg>& proc, void* pUser)
{
    return m_impl->subscribe(proc, pUser);
}

bool CInternalEventManager::unsubscribeParamUpdateEx(const ProcEx<SParamUpdataArg>& proc, void* pUser)
{
    return m_impl->unsubscribe(proc, pUser);
}

bool CInternalEventManager::subscribeStreamArg(const Proc<SStreamArg>& proc)
{
    return m_impl->subscribe(proc);
}

bool CInternalEventManager::unsubscribeStreamArg(const Proc<SStreamArg>& proc)
{
    return m_impl->unsubscribe(proc);
}

bool CInternalEventManager::subscribeStreamArgEx(const ProcEx<SStreamArg>& proc, void* pUser)
{
    return m_impl->subscribe(proc, pUser);
}

bool CInternalEventManager::unsubscribeStreamArgEx(const ProcEx<SStreamArg>& proc, void* pUser)
{
    return m_impl->unsubscribe(proc, pUser);
}

bool CInternalEventManager::subscribeMsgChannel(const Proc<SMsgChannelArg>& proc)
{
    return m_impl->subscribe(proc);
}

bool CInternalEventManager::unsubscribeMsgChannel(const Proc<SMsgChannelArg>& proc)
{
    return m_impl->unsubscribe(proc);
}

bool CInternalEventManager::subscribeMsgChannelEx(const ProcEx<SMsgChannelArg>& proc, void* pUser)
{
    return m_impl->subscribe(proc, pUser);
}

bool CInternalEventManager::unsubscribeMsgChannelEx(const ProcEx<SMsgChannelArg>& proc, void* pUser)
{
    return m_impl->unsubscribe(proc, pUser);
}

bool CInternalEventManager::subscribeMsgEvent(const Proc<SMsgEventArg>& proc)
{
    return m_impl->subscribe(proc);
}

bool CInternalEventManager::unsubscribeMsgEvent(const Proc<SMsgEventArg>& proc)
{
    return m_impl->unsubscribe(proc);
}

bool CInternalEventManager::subscribeMsgEventEx(const ProcEx<SMsgEventArg>& proc, void* pUser)
{
    return m_impl->subscribe(proc, pUser);
}

bool CInternalEventManager::unsubscribeMsgEventEx(const ProcEx<SMsgEventArg>& proc, void* pUser)
{
    return m_impl->unsubscribe(proc, pUser);
}

// Acts on the factory that all managers share, so it needs no device and works even for a manager
// built on a null camera.
bool CInternalEventManager::setMaxEventMsgQSize(int size)
{
    CEventFactory::getInstance()->setMaxEventMsgQSize(size);
    return true;
}

} // namespace Korva::GenICam
