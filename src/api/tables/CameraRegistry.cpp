#include "api/tables/Cameras.h"

#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/UsbCamera.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Korva::GenICam::Tables {

struct CCameraRegistry::State {
    /// Taken for the whole filling of the camera table, before `mutex`: two discoveries fill one after the other, so
    /// that neither copies a body that the other frees.
    std::mutex filling;
    std::mutex mutex;
    std::array<GENICAM_Camera, Capacity> entries{};
    std::array<GENICAM_Camera*, Capacity> created{};
    /// The bodies of the last discovery, by camera key.
    std::map<std::string, CameraBody*> bodies;
    /// Every body that a discovery made and an entry or a key still names; an operation that runs on one keeps it
    /// until it ends.
    std::map<const CameraBody*, std::shared_ptr<CameraBody>> discoveryBodies;
    std::array<GENICAM_DeviceInfo, Capacity> records{};
};

namespace {

CameraBody* bodyIn(const GENICAM_Camera& table)
{
    return static_cast<CameraBody*>(table.priv);
}

/// The key of the entry's camera; null for a free entry and for a camera that is gone, which then matches nothing.
const char* keyOf(const GENICAM_Camera& entry, DUzEre::CallSite site)
{
    const CameraBody* body = bodyIn(entry);
    if (!body || !body->object) {
        QX_LOG_AT(site, DUzEre::priorityTrace, "camera is null.");
        return nullptr;
    }
    return body->object->getKey();
}

bool sameText(const char* text, const char* wanted)
{
    return text && wanted && std::strcmp(text, wanted) == 0;
}

void copyTable(GENICAM_Camera& entry, CameraBody* body)
{
    entry = {};
    TKind<GENICAM_Camera>::fill(entry);
    entry.priv = body;
}

void resetRecord(GENICAM_DeviceInfo& record)
{
    record.cameraType = ICamera::typeUndefined;
    for (char* text : {record.cameraKey, record.cameraName, record.serialNumber, record.vendorName, record.modelName,
                       record.manufactureInfo, record.deviceVersion})
        std::memset(text, 0, sizeof record.cameraKey);
    std::memset(&record.deviceSpecificInfo, 0, sizeof record.deviceSpecificInfo);
    std::memset(&record.deviceSpecificInfo, 0xFF, 5 * sizeof(uint32_t));
}

void describeGigE(const ICameraPtr& camera, GENICAM_GigEDeviceInfo& record)
{
    const IGigECameraPtr view = IGigECamera::getInstance(camera);
    if (!view)
        return;
    record.accessPermission = view->getAccessPermission();
    copyText(record.macAddress, view->getMacAddress().view());
    copyText(record.ipAddress, view->getIpAddress().view());
    copyText(record.subnetMask, view->getSubnetMask().view());
    copyText(record.defaultGateWay, view->getGateway().view());
    copyText(record.protocolVersion, view->getProtocolVersion().view());
    copyText(record.ipConfiguration, view->getIPConfiguration().view());
}

void describeUsb(const ICameraPtr& camera, GENICAM_UsbDeviceInfo& record)
{
    const IUsbCameraPtr view = IUsbCamera::getInstance(camera);
    if (!view)
        return;
    record.isLowSpeedSupported = view->isLowSpeedSupported();
    record.isFullSpeedSupported = view->isFullSpeedSupported();
    record.isHighSpeedSupported = view->isHighSpeedSupported();
    record.isSuperSpeedSupported = view->isSuperSpeedSupported();
    record.isDriverInstalled = view->isDriverInstalled();
    copyText(record.configurationValid, textOf(view->getConfigurationValid()));
    copyText(record.genCPVersion, textOf(view->getGenCPVersion()));
    copyText(record.u3vVersion, textOf(view->getU3VVersion()));
    copyText(record.deviceGUID, textOf(view->getDeviceGUID()));
    copyText(record.familyName, textOf(view->getFamilyName()));
    copyText(record.u3vSerialNumber, textOf(view->getU3VSerialNumber()));
    copyText(record.speed, textOf(view->getSpeed()));
    copyText(record.maxPower, textOf(view->getMaxPower()));
}

void describeCamera(const ICameraPtr& camera, GENICAM_DeviceInfo& record)
{
    record.cameraType = camera->getType();
    const std::pair<char(&)[256], const char*> texts[] = {
        {record.cameraKey, camera->getKey()},
        {record.cameraName, camera->getName()},
        {record.serialNumber, camera->getSerialNumber()},
        {record.vendorName, camera->getVendorName()},
        {record.modelName, camera->getModelName()},
        {record.manufactureInfo, camera->getManufactureInfo()},
        {record.deviceVersion, camera->getDeviceVersion()},
    };
    for (const auto& [field, text] : texts)
        copyText(field, textOf(text));
    if (record.cameraType == ICamera::typeGige)
        describeGigE(camera, record.deviceSpecificInfo.gigeInfo);
    else if (record.cameraType == ICamera::typeU3v)
        describeUsb(camera, record.deviceSpecificInfo.usbInfo);
}

size_t listed(const CSystem::CameraList& cameras, DUzEre::CallSite site)
{
    if (cameras.size() > CCameraRegistry::Capacity) {
        QX_LOG_AT(site, DUzEre::priorityWarn, "%zu cameras found, of which the first %zu are listed.", cameras.size(),
                  CCameraRegistry::Capacity);
    }
    return std::min(cameras.size(), CCameraRegistry::Capacity);
}

} // namespace

CCameraRegistry& CCameraRegistry::getInstance()
{
    static NeverDestroyed<CCameraRegistry> registry;
    return *registry;
}

CCameraRegistry::CCameraRegistry() : m_state(std::make_unique<State>()) {}

CCameraRegistry::~CCameraRegistry() = default;

GENICAM_Camera* CCameraRegistry::fill(const CSystem::CameraList& cameras, uint32_t& count, DUzEre::CallSite site)
{
    State& state = *m_state;
    const std::lock_guard filling(state.filling);
    std::array<GENICAM_Camera, Capacity> snapshot;
    {
        const std::lock_guard lock(state.mutex);
        snapshot = state.entries;
    }
    std::map<std::string, CameraBody*> found;
    const size_t total = listed(cameras, site);
    for (size_t n = 0; n < total; ++n) {
        const ICameraPtr& camera = cameras[n];
        const std::string key(textOf(camera->getKey()));
        // An open camera keeps its body, and with it its count, wherever the new discovery puts it. A body of the
        // snapshot is read only if a discovery made it: those are freed by discoveries alone, which run one at a time,
        // while the body of a created table goes with its last release, which may already have run.
        const auto kept = !camera->isConnected() ? snapshot.end() : std::ranges::find_if(snapshot, [&](auto& entry) {
            CameraBody* body = bodyIn(entry);
            return body && state.discoveryBodies.contains(body) && sameText(keyOf(entry, site), key.c_str());
        });

        auto body = kept != snapshot.end() ? nullptr : std::make_shared<CameraBody>();
        const std::lock_guard lock(state.mutex);
        if (body) {
            body->object = camera;
            body->fields.byDiscovery = true;
            copyTable(state.entries[n], body.get());
            found[key] = body.get();
            state.discoveryBodies.emplace(body.get(), std::move(body));
        } else {
            state.entries[n] = *kept;
            found[key] = bodyIn(*kept);
        }
    }
    std::vector<std::shared_ptr<CameraBody>> dropped;
    {
        const std::lock_guard lock(state.mutex);
        state.bodies = std::move(found);
        dropped = reclaim();
    }
    // Their cameras may take a while to go, which no lookup waits for.
    dropped.clear();
    count = static_cast<uint32_t>(total);
    return state.entries.data();
}

// A body that no entry and no key names any more leaves the registry; it is freed with the last operation that
// pinned it, or at once.
std::vector<std::shared_ptr<CameraBody>> CCameraRegistry::reclaim()
{
    State& state = *m_state;
    std::set<const CameraBody*> used;
    for (const GENICAM_Camera& entry : state.entries)
        used.insert(bodyIn(entry));
    for (const auto& [key, body] : state.bodies)
        used.insert(body);
    std::vector<std::shared_ptr<CameraBody>> dropped;
    for (auto it = state.discoveryBodies.begin(); it != state.discoveryBodies.end();) {
        if (used.contains(it->first)) {
            ++it;
        } else {
            dropped.push_back(std::move(it->second));
            it = state.discoveryBodies.erase(it);
        }
    }
    return dropped;
}

std::shared_ptr<CameraBody> CCameraRegistry::pin(const GENICAM_Camera* table)
{
    State& state = *m_state;
    const std::lock_guard lock(state.mutex);
    CameraBody* body = bodyIn(*table);
    if (!body)
        return nullptr;
    if (const auto found = state.discoveryBodies.find(body); found != state.discoveryBodies.end())
        return found->second;
    // The caller's own table, which its last release frees: an alias that owns nothing.
    return std::shared_ptr<CameraBody>(std::shared_ptr<void>(), body);
}

template <class Matches>
GENICAM_Camera* CCameraRegistry::find(Matches matches, DUzEre::CallSite site)
{
    const std::lock_guard lock(m_state->mutex);
    for (GENICAM_Camera& entry : m_state->entries) {
        const char* key = keyOf(entry, site);
        if (!key || !matches(bodyIn(entry)->object))
            continue;
        return bodyIn(entry)->fields.byDiscovery ? &entry : findOriginal(key, site);
    }
    return nullptr;
}

GENICAM_Camera* CCameraRegistry::findByKey(const char* key)
{
    return find([&](const ICameraPtr& camera) { return sameText(camera->getKey(), key); });
}

GENICAM_Camera* CCameraRegistry::findByName(const char* name)
{
    return find([&](const ICameraPtr& camera) { return sameText(camera->getName(), name); });
}

GENICAM_Camera* CCameraRegistry::findByIp(const char* ipAddress)
{
    return find([&](const ICameraPtr& camera) {
        if (camera->getType() != ICamera::typeGige)
            return false;
        const IGigECameraPtr view = IGigECamera::getInstance(camera);
        return view && view->getIpAddress() == ipAddress;
    });
}

GENICAM_Camera* CCameraRegistry::findOriginal(const char* key, DUzEre::CallSite site)
{
    for (GENICAM_Camera* table : m_state->created) {
        if (table && sameText(keyOf(*table, site), key))
            return table;
    }
    return nullptr;
}

void CCameraRegistry::addCreated(GENICAM_Camera* table)
{
    State& state = *m_state;
    const std::lock_guard lock(state.mutex);
    const char* key = keyOf(*table, {});

    // Into the entry of the same camera, or else into the first free one.
    auto entry = std::ranges::find_if(state.entries, [&](auto& other) { return sameText(keyOf(other, {}), key); });
    if (entry == state.entries.end())
        entry = std::ranges::find_if(state.entries, [](auto& other) { return !other.priv; });
    if (entry != state.entries.end())
        *entry = *table;

    auto place =
        std::ranges::find_if(state.created, [&](auto* other) { return other && sameText(keyOf(*other, {}), key); });
    if (place == state.created.end())
        place = std::ranges::find(state.created, nullptr);
    if (place != state.created.end())
        *place = table;
}

void CCameraRegistry::releaseCreated(GENICAM_Camera* thiz)
{
    State& state = *m_state;
    const std::unique_ptr<CameraBody> body(bodyIn(*thiz));
    std::unique_ptr<GENICAM_Camera> created;
    {
        const std::lock_guard lock(state.mutex);
        for (GENICAM_Camera& entry : state.entries) {
            if (entry.priv == body.get())
                entry.priv = nullptr;
        }
        for (GENICAM_Camera*& place : state.created) {
            if (place && place->priv == body.get())
                created.reset(std::exchange(place, nullptr));
        }
    }
    // The table that createDevice made is freed by its own address, whichever copy of it the caller released; an
    // entry of the camera table is never freed.
    const bool isEntry = thiz >= state.entries.data() && thiz < state.entries.data() + Capacity;
    if (!created && !isEntry)
        created.reset(thiz);
    if (created)
        created->priv = nullptr;
}

GENICAM_DeviceInfo* CCameraRegistry::fillRecords(const CSystem::CameraList& cameras, uint32_t& count,
                                                 DUzEre::CallSite site)
{
    State& state = *m_state;
    const size_t total = listed(cameras, site);
    const std::lock_guard lock(state.mutex);
    for (size_t n = 0; n < Capacity; ++n) {
        resetRecord(state.records[n]);
        if (n < total)
            describeCamera(cameras[n], state.records[n]);
    }
    count = static_cast<uint32_t>(total);
    return state.records.data();
}

} // namespace Korva::GenICam::Tables
