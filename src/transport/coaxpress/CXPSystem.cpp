/*
 * Lists the CoaXPress cards and the camera positions on them, and registers the factories of the
 * card stack and of the camera stack. Both listings run the same walk over the SDK's interfaces
 * and differ in what they do with an ID: one records it as a card, the other opens the interface,
 * counts its devices and records each of them. The camera listing also stores the interface handle
 * in the proxy under one key per device, and these shared keys decide whether the interface stays
 * open afterwards. An SDK failure leaves records out instead of reaching the caller as an error.
 */
#include "transport/coaxpress/CXPSystem.h"

#include "log/Log.h"
#include "transport/coaxpress/CXPCameraDevice.h"
#include "transport/coaxpress/CXPCameraStream.h"
#include "transport/coaxpress/CXPCardDevice.h"
#include "transport/coaxpress/CXPCardStream.h"
#include "transport/coaxpress/CXPFrameBuffers.h"
#include "transport/coaxpress/CXPInterfaces.h"
#include "transport/coaxpress/CXPPort.h"
#include "transport/common/Factories.h"
#include "transport/common/StackSystem.h"

namespace Korva::KRGenTL {

namespace {

/// The SDK is loaded by the first discovery, not here.
class CXPCaptureCardSystem final : public CStackSystem {
public:
    CXPCaptureCardSystem() : CStackSystem("CXPCaptureCardVisionSystem") {}
    bool initSystem() override
    {
        QX_LOG_INFO("cxp driver initializes success.");
        return true;
    }
};

// As with the card system, true from initSystem() does not show that the SDK library is present.
class CXPCameraSystem final : public CStackSystem {
public:
    CXPCameraSystem() : CStackSystem("CXPCameraVisionSystem") {}
    bool initSystem() override
    {
        QX_LOG_INFO("cxp camera driver initializes success.");
        return true;
    }
};

/// Walks the SDK's interfaces, calling `visit` with the ID of each. A walk that read every ID then asks the held
/// interfaces that it lacks whether they are still there.
template <class Visit>
void forEachInterface(Visit visit)
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    void* hTL = proxy.getGenTL();
    if (!hTL) {
        QX_LOG_ERROR("TL Handle is null. Confirm if the CXP library exists");
        return;
    }
    // A failed refresh does not end the walk; the count and the IDs are asked for all the same.
    if (const GenTL::GC_ERROR result = proxy.TLUpdateInterfaceList(hTL, nullptr, CXPPort::ListTimeoutMs))
        QX_LOG_ERROR("TLUpdateInterfaceList failed. eRet:[%d]", result);
    uint32_t count = 0;
    // Stays true only while the count and every ID could be read. With three interfaces of which
    // the second fails, the first and third are still visited, but the check at the end is left
    // out: the second would look absent merely because its ID was not read.
    bool whole = true;
    if (const GenTL::GC_ERROR result = proxy.TLGetNumInterfaces(hTL, &count)) {
        QX_LOG_ERROR("TLGetNumInterfaces failed. eRet:[%d]", result);
        whole = false;
    }
    std::vector<std::string> listed;
    for (uint32_t index = 0; index < count; ++index) {
        char id[512] = {};
        // The SDK takes this as the buffer's capacity and writes the length back, so it is set
        // anew for each index.
        size_t size = sizeof id;
        if (const GenTL::GC_ERROR result = proxy.TLGetInterfaceID(hTL, index, id, &size)) {
            QX_LOG_ERROR("TLGetInterfaceID failed. eRet:[%d]", result);
            whole = false;
            continue;
        }
        id[sizeof id - 1] = '\0';
        listed.emplace_back(id);
        // The reference holds for the whole visit because `listed` grows only between visits; a
        // visitor that keeps the ID has to copy it.
        visit(listed.back());
    }
    // A count of 0 that was read without error is a whole walk too, and hands over an empty list.
    if (whole)
        CXPPort::checkUnlisted(listed);
}

void listCamerasOf(const std::string& interfaceId, std::vector<CTLInfo>& interfaces)
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    // Declared before `unheld` and so destroyed after it: a close in that destructor still happens
    // while the turn exists.
    const CXPPort::InterfaceTurn turn(interfaceId, interfaceId, false);
    void* hIF = turn.handle();
    if (!hIF)
        return;
    // An interface opened here that no camera key came to hold is closed again: forgotten, it would stay open in the
    // SDK, which then refuses every later open of it as in use.
    struct Unheld {
        void* hIF;
        const std::string& interfaceId;
        // Runs on every return below, also after a failed count or with no devices. It asks for
        // any key with this handle, so a key stored by an earlier listing keeps the interface open
        // as well.
        ~Unheld()
        {
            if (!CXPCaptureCardProxy::getInstance().hasHandle(hIF))
                CXPPort::closeInterface(hIF, interfaceId);
        }
    } unheld{hIF, interfaceId};
    // No value means that the turn was not updated or the count failed. A count of 0 passes the
    // test and simply adds no record.
    const std::optional<uint32_t> counted = turn.updated() ? CXPPort::countDevices(hIF) : std::nullopt;
    if (!counted)
        return;
    const uint32_t devices = *counted;
    // The index becomes the port number of the key, so it has to stay below CXPPortCount: a count
    // of 8 gives only ports 0 to 4.
    for (uint32_t index = 0; index < devices && index < static_cast<uint32_t>(CXPPortCount); ++index) {
        char deviceId[512] = {};
        size_t size = sizeof deviceId;
        if (const GenTL::GC_ERROR result = proxy.IFGetDeviceID(hIF, index, deviceId, &size)) {
            QX_LOG_ERROR("IFGetDeviceID failed. eRet:[%d]", result);
            continue;
        }
        deviceId[sizeof deviceId - 1] = '\0';
        GenTL::GC_ERROR result = 0;
        const std::string vendor = CXPPort::readText(
            [&](char* buffer, size_t* length) {
                GenTL::INFO_DATATYPE type = 0;
                return proxy.GCGetPortInfo(hIF, GenTL::PORT_INFO_VENDOR, &type, buffer, length);
            },
            &result);
        // An unreadable vendor does not drop the device; its record is added all the same.
        if (result)
            QX_LOG_ERROR("Failed to get PORT_INFO_VENDOR failed. eRet:[%d]", result);
        const std::string text(deviceId);
        const size_t hash = text.find('#');
        CTLInfo record;
        // The text up to the first "#" of the SDK's device ID gives way to the interface ID:
        // "Dev#2" on "IF1" becomes "IF1#2", and "Dev" without a "#" becomes "IF1#Dev".
        record.addMeta("Device ID", interfaceId + "#" + (hash == std::string::npos ? text : text.substr(hash + 1)));
        record.addMeta("Interface ID", interfaceId);
        record.addMeta("Description", "");
        record.addMeta("Vendor", vendor);
        interfaces.push_back(std::move(record));
        // From the first key on, `unheld` leaves the interface open. Two devices on "IF1" store
        // the same handle under two keys, for ports 0 and 1.
        proxy.addHandle(makeCXPKey(interfaceId, static_cast<int>(index)), hIF);
        QX_LOG_INFO("CXP IFHandle Get DeviceID\xA3\xBA%s interfaceID:%s", deviceId, interfaceId.c_str());
    }
}

} // namespace

void registerCXPCaptureCardFactories()
{
    constexpr const char* classId = "CXPCaptureCardVision";
    registerFactories<TSystemFactory<CXPCaptureCardSystem>, TInterfaceFactory<CXPCaptureCardInterface>,
                      TDeviceFactory<CXPCaptureCardDevice>, TStreamFactory<CXPCaptureCardStream>,
                      TFrameBufferFactory<CXPCaptureCardFrameBuffer>>(classId);
}

void registerCXPCameraFactories()
{
    constexpr const char* classId = "CXPCameraVision";
    registerFactories<TSystemFactory<CXPCameraSystem>, TInterfaceFactory<CXPCameraInterface>,
                      TDeviceFactory<CXPCameraDevice>, TStreamFactory<CXPCameraStream>,
                      TFrameBufferFactory<CXPCameraFrameBuffer>>(classId);
}

// Appends to the vector and returns its whole size: with two records already in it and one card
// found, the result is 3.
size_t getCXPCaptureCardInterfaceInfo(std::vector<CTLInfo>& interfaces)
{
    forEachInterface([&](const std::string& id) {
        QX_LOG_INFO("CXP TLHandle Get interfaceID:%s", id.c_str());
        interfaces.push_back(CTLInfo{{"Device ID", id}, {"Description", ""}, {"Vendor", "Machine Vision"}});
    });
    return interfaces.size();
}

// Counts like the card listing, earlier records included. A card that cannot be opened or has no
// devices adds nothing here, though the card listing still reports it.
size_t getCXPCameraInterfaceInfo(std::vector<CTLInfo>& interfaces)
{
    forEachInterface([&](const std::string& id) { listCamerasOf(id, interfaces); });
    return interfaces.size();
}

} // namespace Korva::KRGenTL
