/*
 * Keeps one stream per device and channel and hands it to all sources that ask for that channel.
 * The map, keyed by the device wrapper's address and guarded by m_mutex, owns the stream wrappers,
 * while getTLStream gives its callers weak references. A channel is opened on the first request
 * and found again on later ones, until the device's streams are closed together and the entry
 * goes. Look-ups that must not touch the device, findTLStream and isGrabbing, only read the map.
 */
#include "core/acquisition/StreamSourceManager.h"

#include "core/Errors.h"
#include "core/camera/CameraImpl.h"
#include "core/camera/TLStreamWrap.h"
#include "core/registry/Technology.h"
#include "qxsdk/component/Component.h"

#include <algorithm>

namespace Korva::GenICam {
namespace {

// The technology number selects the component class that implements the stream. The result is
// empty if either creation or opening fails, so the caller stores only opened streams.
KRGenTL::TLStreamPtr openStream(CTLDeviceWrap& device, uint32_t technologyNumber, uint16_t channelId)
{
    const char* classId = getInterfaceTypeName(technologyNumber);
    auto stream = Component::getComponentInstance<KRGenTL::ITLStream>(channelId, Component::ClassID(classId), "");
    if (!stream) {
        QX_FAIL(KRGenTL::TLError::OpenStreamChannel, "create TLStream failed, classID=%s InterfaceType:%u\n", classId,
                technologyNumber);
        return {};
    }
    if (!device.openStreamChannel(stream, channelId)) {
        device.closeStreamChannel(stream);
        QX_FAIL(KRGenTL::TLError::OpenStreamChannel, "open TLStream failed");
        QX_LOG_ERROR("pStream:%p, channelID:%d", static_cast<void*>(stream.get()), channelId);
        return {};
    }
    QX_LOG_INFO("TLStream create success");
    return stream;
}

} // namespace

CStreamSourceManager* CStreamSourceManager::getInstance()
{
    // Never deleted, so it can still be called while other static objects are being destroyed.
    static CStreamSourceManager* const manager = new CStreamSourceManager;
    return manager;
}

// The camera must not be null. Its connection is taken before m_mutex, which the other overload
// locks; taking them the other way round elsewhere could deadlock.
bool CStreamSourceManager::getTLStream(const Memory::TSharedPtr<CInternalCamera>& camera,
                                       Memory::TWeakPtr<CTLStreamWrap>& stream, uint16_t channelId)
{
    // A disconnect reads the device's binding of its stream, which an open beside it would replace.
    const auto connection = camera->impl().holdConnection();
    return getTLStream(camera->impl().getTLDevice(), camera->getType(), stream, channelId);
}

Memory::TSharedPtr<CTLStreamWrap> CStreamSourceManager::findTLStream(const CInternalCamera& camera, uint16_t channelId)
{
    const auto wrapper = camera.impl().getTLDevice().lock();
    const std::lock_guard lock(m_mutex);
    const auto entry = m_streamMap.find(wrapper.get());
    // An expired entry under this address belongs to an earlier device, so its streams must not be
    // returned for the present one.
    if (!wrapper || entry == m_streamMap.end() || entry->second.device.expired())
        return {};
    const auto channel = entry->second.channels.find(channelId);
    if (channel == entry->second.channels.end())
        return {};
    return channel->second;
}

bool CStreamSourceManager::getTLStream(const Memory::TWeakPtr<CTLDeviceWrap>& device, uint32_t technologyNumber,
                                       Memory::TWeakPtr<CTLStreamWrap>& stream, uint16_t channelId)
{
    const auto wrapper = device.lock();
    const std::lock_guard lock(m_mutex);
    forgetVanishedDevices();
    if (!wrapper || !wrapper->isConnected(true)) {
        m_streamMap.erase(wrapper.get());
        return QX_FAIL(CoreError::Offline, "The camera could not be found or is disconnected\n");
    }

    // An existing entry is kept with its channels: if two sources ask for channel 0, the second
    // gets the first one's wrapper. After a failed open the entry stays without that channel, and
    // the next call tries again.
    Channels& channels = m_streamMap.try_emplace(wrapper.get(), DeviceStreams{device}).first->second.channels;
    if (channels.contains(channelId)) {
        QX_LOG_INFO("TLStream has already been created!");
    } else if (const auto opened = openStream(*wrapper, technologyNumber, channelId)) {
        channels.emplace(channelId, Memory::makeShared<CTLStreamWrap>(opened));
    } else {
        return false;
    }
    stream = channels.at(channelId);
    return true;
}

bool CStreamSourceManager::isGrabbing(const Memory::TWeakPtr<CTLDeviceWrap>& device)
{
    const auto wrapper = device.lock();
    const std::lock_guard lock(m_mutex);
    const auto entry = m_streamMap.find(wrapper.get());
    if (!wrapper || entry == m_streamMap.end() || entry->second.device.expired())
        return false;
    return std::ranges::any_of(entry->second.channels, [](const auto& channel) { return channel.second->isClaimed(); });
}

void CStreamSourceManager::CloseCameraAllStream(const Memory::TWeakPtr<CTLDeviceWrap>& device)
{
    const auto wrapper = device.lock();
    const std::lock_guard lock(m_mutex);
    forgetVanishedDevices();
    // A null wrapper finds nothing, as only live devices are ever inserted. Sources may still hold
    // a stream taken out here, so it is marked closed before its channel goes.
    const auto entry = m_streamMap.extract(wrapper.get());
    if (!entry)
        return;
    for (const auto& [channelId, stream] : entry.mapped().channels) {
        stream->close();
        if (!wrapper->closeStreamChannel(stream->getTLStream()))
            QX_LOG_ERROR("close stream channel failed!");
    }
}

/// Before each look-up, since a new device may have the address of a vanished one.
void CStreamSourceManager::forgetVanishedDevices()
{
    std::erase_if(m_streamMap, [](const auto& entry) { return entry.second.device.expired(); });
}

} // namespace Korva::GenICam
