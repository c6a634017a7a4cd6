/*
 * Holds one constant row for each technology number that the core knows, so that code elsewhere
 * asks the row for a trait instead of switching on the number. A row states just what departs from
 * the defaults in Technology; a field that it leaves out keeps the default. Lookups go through
 * technology(), which answers an unlisted number with the "Local" row, while technologies() gives
 * the listed rows alone. Everything is constexpr, so any thread may read it without a lock.
 */
#include "core/registry/Technology.h"

#include "qxsdk/core/DiscoveryTypes.h"

#include <algorithm>

namespace Korva::GenICam {
namespace {

using enum DiscoveryTypes::EInterfaceType;

// Marks the keys of cameras behind a card, not those of the cards, whose rows have no prefix.
// Vendor "V" and serial number 12 give "CaptureCard_V:12" for such a camera.
constexpr const char* CardCameraPrefix = "CaptureCard_";
// The ports of one card may share vendor and serial number, so the value of this entry ends the
// key: "V:12:0" and "V:12:1" stay apart.
constexpr const char* CardPortEntry = "Port_STR";

// Kept out of Table, so that a loop over technologies() does not meet it. A caller recognises it
// by its number, typeLocal, where it had asked for another.
constexpr Technology Local{.number = typeLocal};

// Keep the rows in ascending order of number, which technologies() promises, and the fields in the
// order of their declaration, which designated initialisers demand. A default can matter as much
// as an entry: typeUsb3 names no registerSize and so moves 8 bytes per access, where typeNic moves
// 4. Labels are filled by position, which is why typeGenTL passes an empty card label to reach the
// stream label. Numbers must stay below 32, or bit() shifts too far.
constexpr Technology Table[] = {
    {
        .number = typeNic,
        .name = "GigeVision",
        .interfaceClass = InterfaceClass::GigE,
        .interfaceIdentity = InterfaceIdentity::Adapter,
        .discoveredByDefault = true,
        .connectsWithPermission = true,
        .registerSize = 4,
        .chunkLayout = ChunkLayout::GigEVision,
        .sequencers = SequencerFamily::Fpga,
        .counters = CounterSet::Camera,
        .readsScanType = true,
        .canScalePixels = true,
        .canCompress = true,
        .labels = {"net", "gige", "Broadcast"},
    },
    {
        .number = typeUsb3,
        .name = "USB3Vision",
        .interfaceClass = InterfaceClass::Usb,
        .discoveredByDefault = true,
        .chunkLayout = ChunkLayout::Usb3Vision,
        .sequencers = SequencerFamily::FpgaOrSequenceMode,
        .payloadSource = PayloadSource::Usb3Vision,
        .counters = CounterSet::Camera,
        .readsScanType = true,
        .labels = {"usb", "usb", "Usb"},
    },
    {
        .number = typeCL,
        .name = "CLVision",
        .interfaceClass = InterfaceClass::CL,
        .interfaceIdentity = InterfaceIdentity::ValuesButBoardChoices,
        .discoveredByDefault = true,
        .readsUserIdLive = true,
        .payloadSource = PayloadSource::Stream,
        .labels = {"cameraLink", "cameralink", "CL"},
    },
    {
        .number = typePCIe,
        .name = "PCIeVision",
        .interfaceClass = InterfaceClass::PCIe,
        .discoveredByDefault = true,
        .readsUserIdLive = true,
        .labels = {"PCIe", "PCIe", "PCIe"},
    },
    {
        .number = typeGenTL,
        .name = "GenTLVision",
        .keySuffixEntry = "Interface Device ID",
        .interfaceClass = InterfaceClass::GenTL,
        .payloadSource = PayloadSource::Stream,
        .framesTakeCameraGeometry = true,
        .labels = {"GenTL", "GenTL", "GenTL", "", "CGenTLStream"},
    },
    {
        .number = typeCLCaptureCard,
        .name = "CLCaptureCardVision",
        .role = Role::CaptureCard,
        .keySuffixEntry = CardPortEntry,
        .interfaceClass = InterfaceClass::CL,
        .readsUserIdLive = true,
        .payloadSource = PayloadSource::ImageSize,
        .counters = CounterSet::CameraLinkCard,
        .minBufferCount = 2,
        .streamsForCamera = true,
        .framesTakeCameraGeometry = true,
        .labels = {"CLCaptureCard", "CLCaptureCard", "CLCaptureCard", "cl"},
    },
    {
        .number = typeCLCardCamera,
        .name = "CLCardCameraVision",
        .role = Role::CardCamera,
        .keyPrefix = CardCameraPrefix,
        .interfaceClass = InterfaceClass::CL,
        .readsUserIdLive = true,
        .hasStream = false,
        .payloadSource = PayloadSource::ImageSize,
        .labels = {"CLCardCamera", "CLCardCamera", "CLCardCamera", "cl"},
    },
    {
        .number = typeCXPCaptureCard,
        .name = "CXPCaptureCardVision",
        .role = Role::CaptureCard,
        .keySuffixEntry = CardPortEntry,
        .interfaceClass = InterfaceClass::CXP,
        .portName = "InterfacePort",
        .payloadSource = PayloadSource::Stream,
        .counters = CounterSet::CoaXPressCard,
        .hasImageFormat = false,
        .streamsForCamera = true,
        .framesTakeCameraGeometry = true,
        .sendsAcquisitionCommands = false,
        .labels = {"CXPCaptureCard", "CXPCaptureCard", "CXPCaptureCard", "cxp", "CXPCaptureCardStream"},
    },
    {
        .number = typeCXPCamera,
        .name = "CXPCameraVision",
        .role = Role::CardCamera,
        .keyPrefix = CardCameraPrefix,
        .interfaceClass = InterfaceClass::CXP,
        .sequencers = SequencerFamily::SequencerMode,
        .labels = {"CXPCamera", "CXPCamera", "CXPCamera", "cxp"},
    },
    {
        .number = typeGigECaptureCard,
        .name = "GigECaptureCardVision",
        .role = Role::CaptureCard,
        .keySuffixEntry = CardPortEntry,
        .interfaceClass = InterfaceClass::GigE,
        .discoveredByDefault = true,
        .readsUserIdLive = true,
        .hasStream = false,
        .payloadSource = PayloadSource::None,
        .labels = {"GigECaptureCard", "gige card", "GigECaptureCard", "gige"},
    },
    {
        .number = typeGigECardCamera,
        .name = "GigECardCamVision",
        .role = Role::CardCamera,
        .keyPrefix = CardCameraPrefix,
        .interfaceClass = InterfaceClass::GigE,
        .discoveredByDefault = true,
        .readsUserIdLive = true,
        .connectsWithPermission = true,
        .registerSize = 4,
        .chunkLayout = ChunkLayout::GigEVision,
        .counters = CounterSet::GigECardCamera,
        .canScalePixels = true,
        .streamsThroughCard = true,
        .canCompress = true,
        .labels = {"GigECardCamera", "gige card camera", "GigECamera", "gige"},
    },
};

} // namespace

// The reference is to static storage, so callers may keep it for as long as they like.
const Technology& technology(uint32_t number)
{
    // Compares the number field and does not index with the number, so gaps in the numbering do no
    // harm.
    const auto row = std::ranges::find(Table, number, &Technology::number);
    return row == std::end(Table) ? Local : *row;
}

// The span views the table itself; nothing is copied.
std::span<const Technology> technologies()
{
    return Table;
}

} // namespace Korva::GenICam
