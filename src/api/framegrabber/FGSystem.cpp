// The exports that enumerate, open and close capture cards and the cameras behind them.

#include "api/common/Call.h"
#include "api/framegrabber/FGCommon.h"
#include "core/camera/InternalCamera.h"
#include "core/registry/InternalSystem.h"
#include "foundation/utils/FairMutex.h"
#include "foundation/utils/NeverDestroyed.h"
#include "foundation/utils/Text.h"
#include "model/Camera.h"
#include "qxsdk/genicam/Nodes.h"
#include "qxsdk/genicam/System.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace Korva;
using namespace Korva::GenICam;
using DUzEre::CallSite;

namespace {

constexpr uint32_t MaxDevices = IQX_FG_MAX_DEVICE_NUM;
constexpr uint32_t RefusedMask = 0xFFFFFFFFu;

/// What the bits of the caller's mask select.
struct MaskBit {
    uint32_t bit;
    uint32_t card;
    uint32_t camera;
    uint32_t interfaceType; ///< of IQX_FG_InterfaceInfo
    uint32_t deviceType;    ///< of IQX_FG_DeviceInfo
};

constexpr std::array<MaskBit, 3> MaskBits{{
    {IQX_FG_INTERFACE_GIGE, fgGigECard, fgGigECamera, IQX_FG_INTERFACE_GIGE, IQX_FG_DEVICE_GIGE},
    {IQX_FG_INTERFACE_CL, fgCLCard, fgCLCamera, IQX_FG_INTERFACE_CL, IQX_FG_DEVICE_CL},
    {IQX_FG_INTERFACE_CXP, fgCXPCard, fgCXPCamera, IQX_FG_INTERFACE_CXP, IQX_FG_DEVICE_CXP},
}};

bool isRefused(uint32_t mask)
{
    return mask == RefusedMask || (mask & IQX_FG_INTERFACE_NONE);
}

/// A mask of none of the three kinds is 0, which a discovery takes as every technology.
uint32_t discoveryMask(uint32_t mask, uint32_t MaskBit::*technology)
{
    uint32_t discovery = 0;
    for (const MaskBit& row : MaskBits) {
        if (mask == 0 || (mask & row.bit))
            discovery |= 1u << row.*technology;
    }
    return discovery;
}

const MaskBit* rowOf(uint32_t technology)
{
    for (const MaskBit& row : MaskBits) {
        if (row.card == technology || row.camera == technology)
            return &row;
    }
    return nullptr;
}

/// Each table's lock is held for a whole enumeration. It is fair, so that a lookup waits for the enumeration under
/// way, not for the ones that a loop starts after it.
struct CardTable {
    FairMutex mutex;
    uint32_t count = 0;
    std::array<ICameraPtr, MaxDevices> devices;
    /// Each card's key as it was listed, by which the registry's object of it is found again.
    std::array<std::string, MaxDevices> keys;
    std::array<IQX_FG_InterfaceInfo, MaxDevices> records{};
};

struct DeviceTable {
    FairMutex mutex;
    uint32_t count = 0;
    std::array<ICameraPtr, MaxDevices> devices;
    std::array<IQX_FG_DeviceInfo, MaxDevices> records{};
};

CardTable& cardTable()
{
    static NeverDestroyed<CardTable> table;
    return *table;
}

DeviceTable& deviceTable()
{
    static NeverDestroyed<DeviceTable> table;
    return *table;
}

/// Null for no device, so that the callers' checks of a missing device and their log lines are reached.
Memory::TSharedPtr<CInternalCamera> internalOf(const ICameraPtr& device)
{
    return device ? CInternalSystem::getInstance()->getCameraPtr(device->getKey()) : nullptr;
}

/// The port of a card or of the camera behind one.
std::optional<CameraTypes::stCardInterfaceInfo> portOf(const ICameraPtr& device)
{
    const auto internal = internalOf(device);
    if (!internal)
        return std::nullopt;
    CameraTypes::stCardInterfaceInfo info = {};
    internal->getDevInfo(info);
    return info;
}

struct Texts {
    IQX_Text* key;
    IQX_Text* name;
    IQX_Text* serialNumber;
    IQX_Text* vendorName;
    IQX_Text* modelName;
    IQX_Text* manufactureInfo;
    IQX_Text* deviceVersion;
};

/// False, writing nothing, when the device cannot tell one of them.
bool copyTexts(ICamera& device, const Texts& to)
{
    const char* const from[] = {device.getKey(),          device.getName(),      device.getSerialNumber(),
                                device.getVendorName(),   device.getModelName(), device.getManufactureInfo(),
                                device.getDeviceVersion()};
    if (!device.getInterfaceName() || std::ranges::find(from, nullptr) != std::end(from)) {
        QX_LOG_ERROR("internal camera is null.");
        return false;
    }
    IQX_Text* const fields[] = {
        to.key, to.name, to.serialNumber, to.vendorName, to.modelName, to.manufactureInfo, to.deviceVersion};
    for (size_t i = 0; i < std::size(fields); ++i)
        copyText(*fields[i], from[i]);
    return true;
}

/// False when the card's texts or its port could not be read, as of a card that has dropped meanwhile.
bool fillCardRecord(const ICameraPtr& card, IQX_FG_InterfaceInfo& record)
{
    if (!card) {
        QX_LOG_ERROR("FGDevicePtr is NULL!");
        return false;
    }
    const uint32_t technology = card->getType();
    const MaskBit* row = rowOf(technology);
    bool portRead = true;
    if (row && row->card == technology) {
        record.interfaceType = row->interfaceType;
        const auto port = portOf(card);
        portRead = port.has_value();
        if (port) {
            record.boardMode = port->nBoardMode;
            if (technology == fgCLCard)
                std::memcpy(&record.portNumber, port->szPortInfo, sizeof record.portNumber);
            else
                record.portNumber = port->nPortIndex;
        }
    }
    return copyTexts(*card, {&record.interfaceKey, &record.interfaceName, &record.serialNumber, &record.vendorName,
                             &record.modelName, &record.manufactureInfo, &record.deviceVersion}) &&
           portRead;
}

/// False when the camera's texts, or its card's record, were not written. A camera behind no card, as one that a mask
/// of no card's bit finds, is described with the card record of an empty slot.
bool fillDeviceRecord(const ICameraPtr& card, const ICameraPtr& camera, IQX_FG_DeviceInfo& record)
{
    if (!camera) {
        QX_LOG_ERROR("cameraPtr is NULL!");
        return false;
    }
    const uint32_t technology = camera->getType();
    const MaskBit* row = rowOf(technology);
    // 0 would say that the camera sits behind a GigE card.
    record.deviceType = row && row->camera == technology ? row->deviceType : IQX_FG_INTERFACE_UNDEFINED;
    if (!copyTexts(*camera, {&record.deviceKey, &record.deviceName, &record.serialNumber, &record.vendorName,
                             &record.modelName, &record.manufactureInfo, &record.deviceVersion}))
        return false;
    if (card)
        return fillCardRecord(card, record.interfaceInfo);
    record.interfaceInfo.interfaceType = IQX_FG_INTERFACE_UNDEFINED;
    return true;
}

/// Whether the camera is of a technology that sits behind a capture card.
bool isBehindACard(const ICameraPtr& camera)
{
    const uint32_t technology = camera->getType();
    const MaskBit* row = rowOf(technology);
    return row && row->camera == technology;
}

/// Whether the camera sits behind the card, by the text that both report of the card's port.
bool sitsBehind(CameraTypes::stCardInterfaceInfo& cameraPort, const ICameraPtr& card,
                CameraTypes::stCardInterfaceInfo& cardPort)
{
    const std::string cardText = cardTextOf(cardPort, card->getType());
    return !cardText.empty() && cardTextOf(cameraPort, card->getType()) == cardText;
}

/// A card of the card table, as the registry has it now, with its port.
struct ListedCard {
    ICameraPtr card;
    CameraTypes::stCardInterfaceInfo port;
};

/// The registry's object of the card in a slot, which the slot takes, under the table's lock; null when the registry
/// lists no card under the slot's key. Another front end's discovery may have made a new object of the card since the
/// table was filled, or dropped it while the card was pulled out.
ICameraPtr registryCard(CardTable& table, uint32_t slot)
{
    if (table.keys[slot].empty())
        return nullptr;
    ICameraPtr now = CSystem::getInstance().getCameraPtr(table.keys[slot].c_str());
    if (now)
        table.devices[slot] = now;
    return now;
}

/// The cards of the table that the registry lists now, under the table's lock, and after them the cards that the
/// registry lists and the table lacks, as a card plugged in since the last card enumeration that another discovery has
/// found. A card of the table that the registry lacks is left out, so that the cameras behind the others are still
/// listed and opened.
std::vector<ListedCard> knownCards(CardTable& table, CallSite site)
{
    std::vector<ListedCard> cards;
    for (uint32_t j = 0; j < table.count; ++j) {
        if (table.keys[j].empty()) {
            QX_LOG_AT(site, DUzEre::priorityError, "The gs_CardInfoBody.ptrInterface[i] is NULL!");
            continue;
        }
        ICameraPtr now = registryCard(table, j);
        if (!now) {
            QX_LOG_AT(site, DUzEre::priorityWarn, "The capture card [%s] is listed no more, nor paired with a camera.",
                      table.keys[j].c_str());
            continue;
        }
        if (auto port = portOf(now))
            cards.push_back({std::move(now), *port});
        else
            QX_LOG_AT(site, DUzEre::priorityError, "The sptrInternalInterface is NULL!");
    }
    CSystem::CameraList known;
    CSystem::getInstance().getCameraPtrAll(known);
    for (ICameraPtr& device : known) {
        const MaskBit* row = rowOf(device->getType());
        const bool isListed = std::ranges::any_of(cards, [&](const ListedCard& listed) {
            return std::string_view(textOf(listed.card->getKey())) == textOf(device->getKey());
        });
        if (!row || row->card != device->getType() || isListed)
            continue;
        if (auto port = portOf(device))
            cards.push_back({std::move(device), *port});
    }
    return cards;
}

uint32_t keep(size_t found)
{
    if (found <= MaxDevices)
        return static_cast<uint32_t>(found);
    QX_LOG_WARN("Enumeration devices number[%zu] is more than maximum [%u]!", found, MaxDevices);
    return MaxDevices;
}

/// The mask is printed as the address that it would be.
void logDiscoveryFailure(CallSite site, uint32_t interfaceType)
{
    QX_LOG_AT(site, DUzEre::priorityError, "Discovery device fail!.interfaceType = [%p]. ",
              reinterpret_cast<const void*>(static_cast<uintptr_t>(interfaceType)));
}

} // namespace

// Enumeration

int IQX_FG_EnumInterface(uint32_t interfaceType, IQX_FG_InterfaceList* pInterfaceList)
{
    return withArguments({QX_ARG(pInterfaceList)}, [&](CallSite site) {
        *pInterfaceList = {};
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin.");
        if (isRefused(interfaceType))
            return IQX_ERR_NOT_SUPPORTED;
        const uint32_t mask = discoveryMask(interfaceType, &MaskBit::card);
        IQX_FGCommon& registry = IQX_FGCommon::getInstance();
        registry.removeKeysByInterfaceType(mask);

        CardTable& table = cardTable();
        const std::lock_guard lock(table.mutex);
        CSystem::CameraList found;
        if (!CSystem::getInstance().discoveryByAnyInterfaceType(found, static_cast<int>(mask))) {
            logDiscoveryFailure(site, interfaceType);
            return IQX_ERR_REGRAB_ACTIVE;
        }
        for (uint32_t i = 0; i < MaxDevices; ++i) {
            table.devices[i] = nullptr;
            table.keys[i].clear();
            table.records[i] = {};
            table.records[i].interfaceType = IQX_FG_INTERFACE_UNDEFINED;
        }
        // Each counted record describes its card: one that another discovery has dropped since this one found it is
        // left out, and the others are listed.
        size_t listed = 0;
        for (const ICameraPtr& card : found) {
            if (listed < MaxDevices) {
                IQX_FG_InterfaceInfo& record = table.records[listed];
                if (!fillCardRecord(card, record)) {
                    QX_LOG_AT(site, DUzEre::priorityWarn, "A capture card could not be described, and is not listed.");
                    record = {};
                    record.interfaceType = IQX_FG_INTERFACE_UNDEFINED;
                    continue;
                }
                table.devices[listed] = card;
                table.keys[listed] = std::string(textOf(card->getKey()));
                registry.addCardPortKey(card);
            }
            ++listed;
        }
        table.count = keep(listed);
        pInterfaceList->interfaceNum = table.count;
        pInterfaceList->interfaceInfoList = table.records.data();
        QX_LOG_AT(site, DUzEre::priorityInfo,
                  "end. Enumeration capture board interface number=[%zu], interfaceType=[0x%x]", found.size(), mask);
        return IQX_OK;
    });
}

int IQX_FG_EnumDevices(uint32_t interfaceType, IQX_FG_DeviceList* pDeviceList)
{
    QX_LOG_INFO("begin.");
    return withArguments({QX_ARG(pDeviceList)}, [&](CallSite site) {
        if (isRefused(interfaceType))
            return IQX_ERR_NOT_SUPPORTED;
        const uint32_t mask = discoveryMask(interfaceType, &MaskBit::camera);

        DeviceTable& table = deviceTable();
        const std::lock_guard lock(table.mutex);
        CSystem::CameraList found;
        if (!CSystem::getInstance().discoveryByAnyInterfaceType(found, static_cast<int>(mask))) {
            logDiscoveryFailure(site, interfaceType);
            return IQX_ERR_REGRAB_ACTIVE;
        }
        QX_LOG_AT(site, DUzEre::priorityInfo, "Discovery, vCameraPtrList = [%zu]", found.size());
        // Slots and records of an earlier, longer list would describe and open cameras that this one lacks.
        table.count = 0;
        for (uint32_t i = 0; i < MaxDevices; ++i) {
            table.devices[i] = nullptr;
            table.records[i] = {};
        }
        pDeviceList->deviceNum = 0;
        pDeviceList->deviceInfoList = table.records.data();

        std::vector<ListedCard> cards;
        {
            CardTable& cardsTable = cardTable();
            const std::lock_guard cardLock(cardsTable.mutex);
            cards = knownCards(cardsTable, site);
        }
        // A camera behind a card is counted only with the card that describes it; one of another technology has no
        // card, and is described alone. Each counted record describes its camera. A camera or card that another
        // discovery has dropped since this one found it is left out, and the others are listed.
        size_t listed = 0;
        for (const ICameraPtr& camera : found) {
            auto cameraPort = portOf(camera);
            if (!cameraPort) {
                QX_LOG_AT(site, DUzEre::priorityError, "The sptrInternalCamera is NULL!");
                continue;
            }
            const ListedCard* card = nullptr;
            for (ListedCard& known : cards) {
                if (sitsBehind(*cameraPort, known.card, known.port))
                    card = &known;
            }
            if (isBehindACard(camera) && !card) {
                QX_LOG_AT(site, DUzEre::priorityWarn, "The camera [%s] sits behind no known card, and is not listed.",
                          std::string(textOf(camera->getKey())).c_str());
                continue;
            }
            if (listed < MaxDevices) {
                IQX_FG_DeviceInfo& record = table.records[listed];
                if (!fillDeviceRecord(card ? card->card : nullptr, camera, record)) {
                    record = {};
                    continue;
                }
                table.devices[listed] = camera;
            }
            ++listed;
        }
        table.count = keep(listed);
        pDeviceList->deviceNum = table.count;
        QX_LOG_AT(site, DUzEre::priorityInfo, "end.");
        return IQX_OK;
    });
}

// Opening and closing

namespace {

/// The begin line of an open by a mode.
void logOpenBegin(uint32_t mode, const void* pIdentifier, CallSite site)
{
    if (mode == IQX_FG_BY_INDEX) {
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin, mode=[%u], identifier=[%u]", mode,
                  *static_cast<const uint32_t*>(pIdentifier));
    } else if (mode > IQX_FG_BY_IP_ADDRESS) {
        // What an unknown mode points to need not be text.
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin, mode=[%u], identifier=[%p]", mode, pIdentifier);
    } else {
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin, mode=[%u], identifier=[%s]", mode,
                  static_cast<const char*>(pIdentifier));
    }
}

/// A slot of an enumeration table, or null after logging why.
template <class Table>
ICameraPtr atIndex(Table& table, uint32_t index, const char* name, CallSite site)
{
    if (index >= MaxDevices) {
        QX_LOG_AT(site, DUzEre::priorityError, "index [%u] is invalid!", index);
        return nullptr;
    }
    if (!table.devices[index])
        QX_LOG_AT(site, DUzEre::priorityError, "index [%u] %s is invalid!", index, name);
    return table.devices[index];
}

/// The card by a mode, under the card table's lock; null when none is found.
ICameraPtr findCard(uint32_t mode, const void* pIdentifier, CallSite site)
{
    CSystem& system = CSystem::getInstance();
    const char* text = static_cast<const char*>(pIdentifier);
    ICameraPtr card;
    switch (mode) {
    case IQX_FG_BY_INDEX: {
        const uint32_t index = *static_cast<const uint32_t*>(pIdentifier);
        if (index < MaxDevices)
            registryCard(cardTable(), index);
        return atIndex(cardTable(), index, "interfaceSptr", site);
    }
    case IQX_FG_BY_KEY:
        card = system.getCameraPtr(text);
        if (!card) {
            // A key may name the port by the text that the cameras behind it report.
            const std::string key = text;
            const size_t colon = key.find(':');
            const std::string prefix = colon == std::string::npos ? std::string() : key.substr(0, colon + 1);
            const std::string rest = colon == std::string::npos ? key : key.substr(colon + 1);
            if (const std::string port = IQX_FGCommon::getInstance().getPortKeyByCardText(rest); !port.empty())
                card = system.getCameraPtr((prefix + port).c_str());
        }
        break;
    case IQX_FG_BY_DEVICE_USER_ID: card = system.getCameraPtrByDeviceUserID(text); break;
    default: QX_LOG_AT(site, DUzEre::priorityError, "mode [%u] is invalid!", mode); return nullptr;
    }
    if (!card)
        QX_LOG_AT(site, DUzEre::priorityError, "The interfaceSptr is NULL!");
    return card;
}

/// The camera by a mode, under the device table's lock. Null with IQX_ERR_PARAM for a bad mode or index, and with
/// IQX_OK for a text that finds none, which creating its handle then refuses.
ICameraPtr findCamera(uint32_t mode, const void* pIdentifier, int& result, CallSite site)
{
    CSystem& system = CSystem::getInstance();
    const char* text = static_cast<const char*>(pIdentifier);
    result = IQX_OK;
    switch (mode) {
    case IQX_FG_BY_INDEX:
        if (ICameraPtr camera = atIndex(deviceTable(), *static_cast<const uint32_t*>(pIdentifier), "cameraSptr", site))
            return camera;
        result = IQX_ERR_PARAM;
        return nullptr;
    case IQX_FG_BY_KEY:
        if (ICameraPtr camera = system.getCameraPtr(text))
            return camera;
        return system.getCameraPtr(("CaptureCard_" + std::string(text)).c_str());
    case IQX_FG_BY_DEVICE_USER_ID: return system.getCameraPtrByDeviceUserID(text);
    case IQX_FG_BY_IP_ADDRESS: return system.getCameraPtrByIP(text);
    default:
        QX_LOG_AT(site, DUzEre::priorityError, "mode [%u] is invalid!", mode);
        result = IQX_ERR_PARAM;
        return nullptr;
    }
}

/// Whether the application connected the card and has not closed it since. A card that only the cameras behind it
/// use, as after the application closed it under them, is not. A card that was pulled out and plugged in again is,
/// until it is opened anew: the cameras behind it are opened all the same, while its handle answers that it is not
/// open.
bool isOpened(const ICameraPtr& card)
{
    const auto internal = internalOf(card);
    return internal && internal->isHeldByApplication();
}

/// Who connects a card for the open of its handle: the handle itself, or the caller, whose one connect gave a
/// connection (`made` names it) or a refusal.
enum class CardConnect { byHandle, madeByCaller, refusedToCaller };

/// Makes the card's handle, connects the card unless the caller has tried, and sets up its stream and events. Runs
/// under the card table's lock.
int openCard(const ICameraPtr& card, IQX_FG_IF_HANDLE* hIFDev, CallSite site,
             CardConnect connect = CardConnect::byHandle, CInternalCamera::ConnectionNumber made = 0)
{
    IQX_FGCommon& registry = IQX_FGCommon::getInstance();
    if (const int result = registry.createFGDeviceHandle(hIFDev, card, site)) {
        QX_LOG_AT(site, DUzEre::priorityError, "Create CLCard Handle Failed Error Code[%d]!", result);
        return IQX_ERR_HANDLE;
    }
    const std::shared_ptr<FG_DeviceHandle> handle = registry.getFGDeviceHandleSptr(*hIFDev);
    if (!handle) {
        QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
        return IQX_ERR_HANDLE;
    }
    if (connect == CardConnect::refusedToCaller)
        return IQX_ERR_REFUSED;
    if (connect == CardConnect::madeByCaller)
        handle->session().holdConnection(made);
    // A card opened again keeps its stream and its subscription, and with them the application's procedures; one
    // whose connection was lost, as when it was pulled out, is connected anew under them.
    if (handle->isSetUp() && isOpened(card)) {
        QX_LOG_AT(site, DUzEre::priorityInfo, "end. SerialNumber=[%s]", handle->getSerialNumber());
        return IQX_OK;
    }
    // A card that only the cameras behind it use is the application's from now on. One that another front end has
    // connected is opened as it is, but stays that one's: the handle holds nothing, and its close gives up nothing.
    if (connect == CardConnect::byHandle && !handle->session().connect(ICamera::accessPermissionControl))
        return IQX_ERR_REFUSED;
    if (handle->holdsSession()) {
        QX_LOG_AT(site, DUzEre::priorityInfo, "end. SerialNumber=[%s]", handle->getSerialNumber());
        return IQX_OK;
    }
    // The cameras behind a GigE card stream themselves.
    if ((card->getType() != fgGigECard && handle->createStreamSource(site) != IQX_OK) ||
        handle->createEventSubscribe(site) != IQX_OK) {
        handle->disConnect(site);
        return IQX_ERR_HANDLE;
    }
    QX_LOG_AT(site, DUzEre::priorityInfo, "end. SerialNumber=[%s]", handle->getSerialNumber());
    return IQX_OK;
}

/// The CameraLink card that a camera sits behind and that it was opened with follows its colour type.
void syncColorType(const ICameraPtr& camera, const ICameraPtr& card, CallSite site)
{
    bool isColor = false;
    for (const Infra::CString& symbol : CEnumNode(camera, "PixelFormat").getEnumSymbolList())
        isColor = isColor || symbol.view().find("Bayer") != std::string_view::npos;
    const char* colorType = isColor ? "Color" : "Monochrome";
    if (!CEnumNode(card, "ColorType").setValueBySymbol(colorType))
        QX_LOG_AT(site, DUzEre::priorityWarn, "Failed to sync card %s feature.", colorType);
}

enum class Pairing { plain, syncToCard };

/// Lists the camera's handle under each open card that it sits behind. IQX_ERR_NOT_OPEN when such a card is closed, and
/// for a camera of a card's technology when it sits behind no known card, which then cannot have been opened.
int pairWithCards(const std::shared_ptr<DeviceHandle>& handle, Pairing pairing, CallSite site)
{
    const ICameraPtr camera = handle->getCamera();
    auto cameraPort = portOf(camera);
    if (!cameraPort) {
        QX_LOG_AT(site, DUzEre::priorityError, "The sptrInternalCamera is NULL!");
        return IQX_ERR_HANDLE;
    }
    IQX_FGCommon& registry = IQX_FGCommon::getInstance();
    CardTable& cards = cardTable();
    const std::lock_guard lock(cards.mutex);
    const auto refuse = [&] {
        QX_LOG_AT(site, DUzEre::priorityError, "End, open camera[%s] failed. please connect capture card first.",
                  handle->getSerialNumber());
        return IQX_ERR_NOT_OPEN;
    };
    bool paired = false;
    for (ListedCard& listed : knownCards(cards, site)) {
        const ICameraPtr& card = listed.card;
        if (!sitsBehind(*cameraPort, card, listed.port))
            continue;
        // A card that the application opened through another front end only has no handle here to stream through
        // or to pair with.
        void* const cardHandle = registry.getFGDeviceHandleByIfCameraPtr(card);
        if (!cardHandle || !isOpened(card))
            return refuse();
        paired = true;
        if (pairing == Pairing::syncToCard && card->getType() == fgCLCard) {
            const std::shared_ptr<FG_DeviceHandle> cardObject = registry.getFGDeviceHandleSptr(cardHandle);
            if (!cardObject) {
                QX_LOG_AT(site, DUzEre::priorityError, "The fgHandleSptr is NULL!");
                return IQX_ERR_HANDLE;
            }
            registry.addHandleToKeyList(cardHandle, handle.get());
            handle->setSyncToCard(true);
            syncColorType(camera, cardObject->getCamera(), site);
        } else {
            registry.addHandleToKeyList(cardHandle, handle.get());
        }
    }
    return paired || !isBehindACard(camera) ? IQX_OK : refuse();
}

/// Connects the camera and sets up its events, and its stream if it has one of its own.
int connectCamera(const std::shared_ptr<DeviceHandle>& handle, CallSite site)
{
    const ICameraPtr camera = handle->getCamera();
    if (camera->isConnected())
        return IQX_ERR_ALREADY_CONNECTED;
    // Another front end may have opened the camera since the question above: then its connection stays its own.
    switch (handle->session().open(ICamera::accessPermissionControl)) {
    case CCameraSession::EConnectOutcome::failed: return IQX_ERR_REFUSED;
    case CCameraSession::EConnectOutcome::alreadyConnected: return IQX_ERR_ALREADY_CONNECTED;
    case CCameraSession::EConnectOutcome::made: break;
    }
    if (camera->getType() == fgGigECamera && handle->createStreamSource(site) != IQX_OK) {
        handle->disConnect(site);
        return IQX_ERR_HANDLE;
    }
    if (const int result = handle->createEventSubscribe(site)) {
        handle->unsubscribeArgsAll();
        handle->disConnect(site);
        return result;
    }
    return IQX_OK;
}

/// Undoes what an open did before it failed: the camera's connection, which the open made, and its pairing.
void giveUpOpen(void* hDev, DeviceHandle& handle, CallSite site)
{
    handle.setSyncToCard(false);
    IQX_FGCommon::getInstance().removeHandleFromKeyLists(hDev);
    handle.unsubscribeArgsAll();
    handle.disConnect(site);
}

/// Both ways of opening a camera; they differ in the order of pairing and connecting.
int openCamera(uint32_t mode, const void* pIdentifier, IQX_FG_DEV_HANDLE* hDev, Pairing pairing, CallSite site)
{
    if (!hDev) {
        QX_LOG_AT(site, DUzEre::priorityError, "The hDev is NULL!");
        return IQX_ERR_HANDLE;
    }
    if (const int result = checkArguments({QX_ARG(pIdentifier)}, site))
        return result;
    return guarded(
        [&] {
            DeviceTable& table = deviceTable();
            const std::lock_guard lock(table.mutex);
            logOpenBegin(mode, pIdentifier, site);
            int result = IQX_OK;
            const ICameraPtr camera = findCamera(mode, pIdentifier, result, site);
            if (result != IQX_OK)
                return result;
            IQX_FGCommon& registry = IQX_FGCommon::getInstance();
            if (const int created = registry.createDeviceHandle(hDev, camera, site)) {
                QX_LOG_AT(site, DUzEre::priorityError, "IQX_FGCommon Create Handle Failed Error Code[%d]!", created);
                return IQX_ERR_HANDLE;
            }
            const std::shared_ptr<DeviceHandle> handle = registry.getDeviceHandleSptr(*hDev);
            if (!handle) {
                QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
                return IQX_ERR_HANDLE;
            }
            // Pairing first means that a camera whose card is closed is not connected; the variant that keeps the
            // card in step connects first, as callers of it expect.
            if (pairing == Pairing::plain) {
                if ((result = pairWithCards(handle, pairing, site)) || (result = connectCamera(handle, site)))
                    return result;
            } else if ((result = connectCamera(handle, site))) {
                return result;
            } else if ((result = pairWithCards(handle, pairing, site))) {
                // A failed open leaves the camera as it found it, for the next open.
                giveUpOpen(*hDev, *handle, site);
                return result;
            }
            QX_LOG_AT(site, DUzEre::priorityInfo, "end. SerialNumber=[%s]", handle->getSerialNumber());
            return IQX_OK;
        },
        site);
}

} // namespace

int IQX_FG_OpenInterface(uint32_t index, IQX_FG_IF_HANDLE* hIFDev)
{
    if (!hIFDev)
        return IQX_ERR_HANDLE;
    const CallSite site;
    return guarded([&] {
        CardTable& table = cardTable();
        const std::lock_guard lock(table.mutex);
        if (index < MaxDevices)
            registryCard(table, index);
        const ICameraPtr card = index < MaxDevices ? table.devices[index] : nullptr;
        if (!card) {
            QX_LOG_AT(site, DUzEre::priorityError, "index [%u] is invalid!", index);
            return IQX_ERR_PARAM;
        }
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin. SerialNumber=[%s]", textOf(card->getSerialNumber()).data());
        return openCard(card, hIFDev, site);
    });
}

int IQX_FG_OpenInterfaceEx(uint32_t mode, const void* pIdentifier, IQX_FG_IF_HANDLE* hIFDev)
{
    if (!hIFDev) {
        QX_LOG_ERROR("The hIFDev is NULL!");
        return IQX_ERR_HANDLE;
    }
    return withArguments({QX_ARG(pIdentifier)}, [&](CallSite site) {
        CardTable& table = cardTable();
        const std::lock_guard lock(table.mutex);
        logOpenBegin(mode, pIdentifier, site);
        const ICameraPtr card = findCard(mode, pIdentifier, site);
        if (!card)
            return IQX_ERR_PARAM;
        // One connect answers whether the card was open, whatever the moment at which another front end opened it. A
        // card that only the cameras behind it use is not the application's yet, and the application takes it.
        CInternalCamera::ConnectionNumber number = 0;
        switch (establishConnection(*card, ICamera::accessPermissionControl, &number)) {
        case CInternalCamera::EConnectOutcome::failed:
            return openCard(card, hIFDev, site, CardConnect::refusedToCaller);
        case CInternalCamera::EConnectOutcome::alreadyConnected: return IQX_ERR_ALREADY_CONNECTED;
        case CInternalCamera::EConnectOutcome::made: break;
        }
        // The handle's close gives up the connection that this open made.
        return openCard(card, hIFDev, site, CardConnect::madeByCaller, number);
    });
}

int IQX_FG_OpenDevice(uint32_t mode, const void* pIdentifier, IQX_FG_DEV_HANDLE* hDev)
{
    return openCamera(mode, pIdentifier, hDev, Pairing::plain, {});
}

int IQX_FG_OpenDeviceEx(uint32_t mode, const void* pIdentifier, IQX_FG_DEV_HANDLE* hDev)
{
    return openCamera(mode, pIdentifier, hDev, Pairing::syncToCard, {});
}

int IQX_FG_CloseInterface(IQX_FG_IF_HANDLE hIFDev)
{
    const CallSite site;
    return guarded([&] {
        IQX_FGCommon& registry = IQX_FGCommon::getInstance();
        const std::shared_ptr<FG_DeviceHandle> handle = registry.getFGDeviceHandleSptr(hIFDev);
        if (!handle) {
            QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
            return IQX_ERR_HANDLE;
        }
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin, SerialNumber=[%s]", handle->getSerialNumber());
        if (const IStreamSourcePtr stream = handle->getStreamSource(); stream && stream->isGrabbing()) {
            QX_LOG_AT(site, DUzEre::priorityInfo, "stopGrabing.");
            handle->session().stopGrabbing(*stream);
        }
        handle->imageSaver().freeImageSaveMemory(handle->getSerialNumber());
        const CFGHandle::Procedures procedures = handle->procedures();
        handle->unsubscribeArgsAll();
        if (!handle->disConnect(site)) {
            QX_LOG_AT(site, DUzEre::priorityError, "disConnect device failed!");
            handle->restore(procedures);
            return IQX_ERR_OBJECT_MISSING;
        }
        if (const int result = registry.destroyFGDeviceHandle(hIFDev)) {
            QX_LOG_AT(site, DUzEre::priorityError, "destroy CLCard Handle Failed Error Code[%d]!", result);
            return IQX_ERR_HANDLE;
        }
        QX_LOG_AT(site, DUzEre::priorityInfo, "end. SerialNumber=[%s]", handle->getSerialNumber());
        return IQX_OK;
    });
}

int IQX_FG_CloseDevice(IQX_FG_DEV_HANDLE hDev)
{
    if (!hDev) {
        QX_LOG_ERROR("The hDev is NULL!");
        return IQX_ERR_HANDLE;
    }
    const CallSite site;
    return guarded([&] {
        IQX_FGCommon& registry = IQX_FGCommon::getInstance();
        const std::shared_ptr<DeviceHandle> handle = registry.getDeviceHandleSptr(hDev);
        if (!handle) {
            QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
            return IQX_ERR_HANDLE;
        }
        QX_LOG_AT(site, DUzEre::priorityInfo, "begin. SerialNumber=[%s]", handle->getSerialNumber());
        const bool syncToCard = handle->isSyncToCard();
        handle->setSyncToCard(false);
        // Every procedure is detached while the subscription is still there to detach it from, so that no event can
        // reach one after the handle is gone; a camera that stays connected keeps them.
        const CFGHandle::Procedures procedures = handle->procedures();
        handle->unsubscribeArgsAll();
        if (!handle->disConnect(site)) {
            QX_LOG_AT(site, DUzEre::priorityError, "disConnect device failed!");
            handle->restore(procedures);
            handle->setSyncToCard(syncToCard);
            return IQX_ERR_REFUSED;
        }
        registry.removeHandleFromKeyLists(hDev);
        if (const int result = registry.destroyDeviceHandle(hDev)) {
            QX_LOG_AT(site, DUzEre::priorityError, "destroy Camera Handle Failed Error Code[%d]!", result);
            return IQX_ERR_HANDLE;
        }
        QX_LOG_AT(site, DUzEre::priorityInfo, "end. SerialNumber=[%s]", handle->getSerialNumber());
        return IQX_OK;
    });
}

namespace {

/// The lines of the two questions differ by their punctuation.
struct OpenLines {
    const char* begin;
    const char* end;
};

/// `held`, if any, tells whether a connected device counts as open.
template <class Handle>
bool isOpen(const std::shared_ptr<Handle>& handle, const OpenLines& lines, CallSite site,
            bool (*held)(const ICameraPtr&) = nullptr)
{
    if (!handle) {
        QX_LOG_AT(site, DUzEre::priorityError, "The handleSptr is NULL!");
        return false;
    }
    QX_LOG_AT(site, DUzEre::priorityTrace, "%sSerialNumber=[%s]", lines.begin, handle->getSerialNumber());
    const bool open = handle->getCamera()->isConnected() && (!held || held(handle->getCamera()));
    QX_LOG_AT(site, DUzEre::priorityTrace, "%sSerialNumber=[%s]", lines.end, handle->getSerialNumber());
    return open;
}

} // namespace

bool IQX_FG_IsOpenInterface(IQX_FG_IF_HANDLE hIFDev)
{
    bool open = false;
    const CallSite site;
    guarded([&] {
        // A card that the application closed under a camera behind it stays connected for that camera.
        open = isOpen(IQX_FGCommon::getInstance().getFGDeviceHandleSptr(hIFDev), {"begin. ", "end,"}, site, &isOpened);
        return IQX_OK;
    });
    return open;
}

bool IQX_FG_IsDeviceOpen(IQX_FG_DEV_HANDLE hDev)
{
    bool open = false;
    const CallSite site;
    guarded([&] {
        open = isOpen(IQX_FGCommon::getInstance().getDeviceHandleSptr(hDev), {"begin, ", "end, "}, site);
        return IQX_OK;
    });
    return open;
}
