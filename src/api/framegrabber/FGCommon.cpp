#include "api/framegrabber/FGCommon.h"

#include "core/camera/InternalCamera.h"
#include "core/registry/InternalSystem.h"
#include "foundation/utils/Contain.h"
#include "foundation/utils/NeverDestroyed.h"
#include "model/DottedText.h"
#include "platform/Process.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace Korva::GenICam {
namespace {

using CardInfo = CameraTypes::stCardInterfaceInfo;

std::string textAt(const CardInfo& info, size_t start)
{
    const char* begin = info.szPortInfo + start;
    return {begin, std::find(begin, std::end(info.szPortInfo), '\0')};
}

/// The port number of a CameraLink card stands before its text.
uint32_t cameraLinkPortOf(const CardInfo& info)
{
    uint32_t port = 0;
    std::memcpy(&port, info.szPortInfo, sizeof port);
    return port;
}

/// Both kinds of handle leave with the process, as those of the main interface do.
template <class Table>
void destroyAtExit(Table& table)
{
    for (const auto& owner : table.takeAll()) {
        containExceptions("exit", [&] {
            owner->unsubscribeArgsAll();
            owner->disConnect();
        });
    }
}

} // namespace

std::string cardTextOf(CardInfo& info, uint32_t cardTechnology)
{
    switch (cardTechnology) {
    case fgCLCard:
    case fgCLCamera: return textAt(info, sizeof(uint32_t));
    case fgCXPCard:
    case fgCXPCamera:
    case fgGigECard:
    case fgGigECamera: return textAt(info, 0);
    default: return {};
    }
}

IQX_FGCommon& IQX_FGCommon::getInstance()
{
    static NeverDestroyed<IQX_FGCommon> instance;
    static const int process = Platform::processId();
    // There is a camera by the time anybody asks, so the core has its exit handler already, and this runs before it.
    [[maybe_unused]] static const int registered = std::atexit([] {
        // A forked child has none of the threads, and must leave its parent's devices alone.
        if (Platform::processId() != process)
            return;
        destroyAtExit(instance->m_cameras);
        destroyAtExit(instance->m_cards);
    });
    return *instance;
}

// Handles

template <class Handle>
int IQX_FGCommon::create(THandleTable<Handle>& table, void** handle, const ICameraPtr& device, const char* name,
                         DUzEre::CallSite site)
{
    const char* key = device ? device->getKey() : nullptr;
    if (!key) {
        QX_LOG_AT(site, DUzEre::priorityError, "The %s is NULL!", name);
        return IQX_ERR_OBJECT_MISSING;
    }
    bool made = false;
    try {
        *handle = table
                      .findOrAdd(key,
                                 [&] {
                                     made = true;
                                     return Handle::create(device);
                                 })
                      .get();
    } catch (const std::bad_alloc&) {
        QX_LOG_AT(site, DUzEre::priorityError, "Create handle fail!");
        return IQX_ERR_HANDLE;
    }
    if (made)
        return IQX_OK;
    if constexpr (std::is_same_v<Handle, FG_DeviceHandle>)
        // The line's readers know the handle by the low 32 bits of its address.
        QX_LOG_AT(site, DUzEre::priorityTrace, "Find cameraKey. ptrInterfaceHandle[0x%x].",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*handle)));
    else
        QX_LOG_AT(site, DUzEre::priorityInfo, "Find cameraKey.");
    return IQX_OK;
}

int IQX_FGCommon::createFGDeviceHandle(IQX_FG_IF_HANDLE* handle, const ICameraPtr& card, DUzEre::CallSite site)
{
    return create(m_cards, handle, card, "interfaceSptr", site);
}

int IQX_FGCommon::createDeviceHandle(IQX_FG_DEV_HANDLE* handle, const ICameraPtr& camera, DUzEre::CallSite site)
{
    return create(m_cameras, handle, camera, "cameraSptr", site);
}

namespace {

/// Disconnects outside the registry's locks, so that a slow device holds up no lookup.
void disconnectIfConnected(CFGHandle& handle)
{
    const ICameraPtr device = handle.getCamera();
    const auto internal = CInternalSystem::getInstance()->getCameraPtr(device->getKey());
    if (internal && internal->isConnected(false))
        handle.disConnect();
}

} // namespace

template <class Handle>
int IQX_FGCommon::destroy(THandleTable<Handle>& table, const void* handle)
{
    const std::shared_ptr<Handle> object = handle ? table.find(handle) : nullptr;
    if (!object)
        return IQX_ERR_HANDLE;
    // Remembered while the handle is still found, so that a release meanwhile finds it one way or the other. The
    // object is held, so no other can take its address; another close may have taken it all the same.
    rememberClosed(handle, object->frameMark(), std::is_same_v<Handle, FG_DeviceHandle>);
    if (!table.take(handle))
        return IQX_ERR_HANDLE;
    object->unsubscribeArgsAll();
    disconnectIfConnected(*object);
    return IQX_OK;
}

int IQX_FGCommon::destroyFGDeviceHandle(const void* handle)
{
    return destroy(m_cards, handle);
}

int IQX_FGCommon::destroyDeviceHandle(const void* handle)
{
    return destroy(m_cameras, handle);
}

void IQX_FGCommon::rememberClosed(const void* handle, const std::shared_ptr<const void>& frameMark, bool card)
{
    const std::lock_guard lock(m_closedMutex);
    std::erase_if(m_closed, [](const ClosedHandle& closed) { return closed.frames.expired(); });
    m_closed.push_back({handle, frameMark, card});
}

bool IQX_FGCommon::takesFramesBack(const void* handle, FrameReturn kinds)
{
    if (!handle)
        return false;
    const bool cardsOnly = kinds == FrameReturn::cardsOnly;
    if (m_cards.find(handle) || (!cardsOnly && m_cameras.find(handle)))
        return true;
    // An address may have served more than one handle that was closed.
    const std::lock_guard lock(m_closedMutex);
    return std::ranges::any_of(m_closed, [&](const ClosedHandle& closed) {
        return closed.handle == handle && (closed.card || !cardsOnly) && !closed.frames.expired();
    });
}

std::shared_ptr<const void> IQX_FGCommon::frameMarkOf(const void* handle)
{
    if (const auto card = getFGDeviceHandleSptr(handle))
        return card->frameMark();
    const auto camera = getDeviceHandleSptr(handle);
    return camera ? camera->frameMark() : nullptr;
}

std::shared_ptr<FG_DeviceHandle> IQX_FGCommon::getFGDeviceHandleSptr(const void* handle)
{
    return handle ? m_cards.find(handle) : nullptr;
}

std::shared_ptr<DeviceHandle> IQX_FGCommon::getDeviceHandleSptr(const void* handle)
{
    return handle ? m_cameras.find(handle) : nullptr;
}

bool IQX_FGCommon::isNotFGDeviceHandle(const void* handle)
{
    return !getFGDeviceHandleSptr(handle);
}

void* IQX_FGCommon::getFGDeviceHandleByIfCameraPtr(const ICameraPtr& card)
{
    const char* key = card ? card->getKey() : nullptr;
    if (!key) {
        QX_LOG_ERROR("The interfaceSptr is NULL!");
        return nullptr;
    }
    return m_cards.findByKey(key).get();
}

// Which cameras were opened behind which card

int IQX_FGCommon::addHandleToKeyList(const void* card, const void* camera)
{
    if (!card || !camera)
        return IQX_ERR_HANDLE;
    const std::lock_guard lock(m_listMutex);
    std::vector<const void*>& cameras = m_cardLists[card];
    if (std::ranges::find(cameras, camera) == cameras.end())
        cameras.push_back(camera);
    return IQX_OK;
}

int IQX_FGCommon::removeHandleFromKeyLists(const void* camera)
{
    if (!camera)
        return IQX_OK;
    const std::lock_guard lock(m_listMutex);
    for (auto& [card, cameras] : m_cardLists) {
        if (const auto found = std::ranges::find(cameras, camera); found != cameras.end())
            cameras.erase(found);
    }
    return IQX_OK;
}

void* IQX_FGCommon::getFGDeviceHandleByDevHandle(const void* camera)
{
    if (!camera)
        return nullptr;
    const std::lock_guard lock(m_listMutex);
    for (const auto& [card, cameras] : m_cardLists) {
        if (std::ranges::find(cameras, camera) != cameras.end())
            return const_cast<void*>(card);
    }
    return nullptr;
}

void* IQX_FGCommon::getDevHandleByFGDeviceHandle(const void* card)
{
    if (!card)
        return nullptr;
    const std::lock_guard lock(m_listMutex);
    const auto found = m_cardLists.find(card);
    return found == m_cardLists.end() || found->second.empty() ? nullptr : const_cast<void*>(found->second.front());
}

void* IQX_FGCommon::getStreamRealDeviceHandle(const void* handle, uint32_t& owner, DUzEre::CallSite site)
{
    owner = ownerUnknown;
    if (const auto card = getFGDeviceHandleSptr(handle)) {
        if (card->getCamera()->getType() == ICamera::typeGigECaptureCard) {
            owner = ownerCamera;
            return getDevHandleByFGDeviceHandle(handle);
        }
        owner = ownerCard;
        return const_cast<void*>(handle);
    }
    if (const auto camera = getDeviceHandleSptr(handle)) {
        if (camera->getCamera()->getType() == ICamera::typeGigECardCamera) {
            owner = ownerCamera;
            return const_cast<void*>(handle);
        }
        owner = ownerCard;
        return getFGDeviceHandleByDevHandle(handle);
    }
    QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
    return nullptr;
}

std::shared_ptr<CFGHandle> IQX_FGCommon::getStreamOwner(const void* handle, DUzEre::CallSite site)
{
    uint32_t owner = ownerUnknown;
    const void* real = getStreamRealDeviceHandle(handle, owner, site);
    if (!real || owner == ownerUnknown) {
        QX_LOG_AT(site, DUzEre::priorityError, "get stream real handle failed. invalid handle[%p]", handle);
        return nullptr;
    }
    std::shared_ptr<CFGHandle> found;
    if (owner == ownerCard)
        found = getFGDeviceHandleSptr(real);
    else
        found = getDeviceHandleSptr(real);
    if (!found)
        QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
    return found;
}

// The ports of the enumerated cards

void IQX_FGCommon::addCardPortKey(const ICameraPtr& card)
{
    if (!card)
        return;
    const auto internal = CInternalSystem::getInstance()->getCameraPtr(card->getKey());
    if (!internal)
        return;
    CardInfo info = {};
    internal->getDevInfo(info);
    const uint32_t technology = card->getType();
    std::string key;
    if (technology == fgCLCard)
        key = "Port" + toDecimalString(cameraLinkPortOf(info));
    else if (technology == fgCXPCard)
        key = "Port" + toDecimalString(info.nPortIndex);
    else
        return;
    const std::lock_guard lock(m_portMutex);
    m_ports[cardTextOf(info, technology)] = {std::move(key), technology};
}

std::string IQX_FGCommon::getPortKeyByCardText(const std::string& text)
{
    if (text.empty())
        return {};
    const std::lock_guard lock(m_portMutex);
    const auto found = m_ports.find(text);
    return found == m_ports.end() ? std::string() : found->second.key;
}

void IQX_FGCommon::removeKeysByInterfaceType(uint32_t mask)
{
    const std::lock_guard lock(m_portMutex);
    std::erase_if(m_ports, [mask](const auto& entry) { return mask == 0 || (mask >> entry.second.technology & 1); });
}

uint32_t IQX_FGCommon::getStatisticsTypeByDeviceType(uint32_t technology)
{
    switch (technology) {
    case fgCLCard: return 2;
    case fgCXPCard: return 3;
    case fgGigECard:
    case fgGigECamera: return 0;
    default: return 255;
    }
}

// Small conversions

Infra::CString IQX_FGCommon::ipToString(uint32_t address)
{
    return dottedText(address);
}

int64_t IQX_FGCommon::stringToIp(const char* text)
{
    if (!text)
        return -1;
    const std::optional<uint32_t> address = parseDotted(text);
    return address ? int64_t{*address} : -1;
}

std::string IQX_FGCommon::toDecimalString(uint32_t number)
{
    return std::to_string(number);
}

} // namespace Korva::GenICam
