#include "core/registry/ProducerSwitch.h"

#include "core/camera/CameraImpl.h"
#include "core/camera/InternalCamera.h"
#include "core/registry/Stacks.h"
#include "log/Log.h"

#include <algorithm>
#include <cctype>

namespace Korva::GenICam {
namespace {

using enum DiscoveryTypes::EInterfaceType;

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool containsIgnoringCase(std::string text, std::string_view part)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text.find(part) != std::string::npos;
}

bool anyOpen(const std::vector<CameraEntry>& cameras)
{
    return std::ranges::any_of(cameras, [](const CameraEntry& entry) { return entry.camera && entry.isOpen(); });
}

bool anyOpen(const CCatalog& catalog, uint32_t technology)
{
    std::vector<CameraEntry> cameras = catalog.everyCamera();
    std::erase_if(cameras, [&](const CameraEntry& entry) {
        return !entry.camera || static_cast<uint32_t>(entry.camera->getType()) != technology;
    });
    return anyOpen(cameras);
}

/// One map of native cameras whose open cameras forbid the switch to the product's own producer of their technology.
struct NativeMap {
    uint32_t technology;
    uint32_t mode; ///< of GigE Vision discovery; the broadcast one for the others
    const char* refusal;
};

/// The product's own producers, each known by its file name or a part of it, in the order in which they are tested.
/// The maps of extended unicast discoveries are not looked at.
struct NativeCheck {
    std::string_view producer;
    std::initializer_list<std::string_view> nameParts;
    const char* clearing;
    std::initializer_list<NativeMap> maps;
};

const NativeCheck NativeChecks[] = {
    {"DIZuzaduroZ3I.cti",
     {"U3V"},
     "Clear U3V camera map.",
     {{typeUsb3, DiscoveryTypes::discoveryBroadcast, "CameraUsb devices are connected!"}}},
    {"ZEDavazaziVAR.cti",
     {"GEV"},
     "Clear GEV camera map.",
     {{typeNic, DiscoveryTypes::discoveryBroadcast, "Broadcast devices are connected!"},
      {typeNic, DiscoveryTypes::discoveryUnicast, "Unicast devices are connected!"},
      {typeNic, DiscoveryTypes::discoveryExtendBroadcast, "Extend devices are connected!"}}},
    {"RIZIVerazezuZE.cti",
     {"CL", "CML"},
     "Clear CL camera map.",
     {{typeCLCardCamera, DiscoveryTypes::discoveryBroadcast, "CLCardCamera devices are connected!"},
      {typeCL, DiscoveryTypes::discoveryBroadcast, "CameraCL devices are connected!"}}},
};

/// False, with the refusal logged, when a native camera of the producer's technology is open.
bool nativeCamerasAllow(const CCatalog& catalog, const std::string& name)
{
    for (const NativeCheck& check : NativeChecks) {
        if (name != check.producer && std::ranges::none_of(check.nameParts, [&](std::string_view part) {
                return containsIgnoringCase(name, part);
            }))
            continue;
        QX_LOG_INFO("%s", check.clearing);
        for (const NativeMap& map : check.maps) {
            if (anyOpen(catalog.everyCamera(map.technology, map.mode))) {
                QX_LOG_WARN("%s", map.refusal);
                return false;
            }
        }
        return true;
    }
    return true;
}

} // namespace

bool clearGenTLIFHandle(const CCatalog& catalog, const std::string& path)
{
    if (anyOpen(catalog, typeGenTL)) {
        QX_LOG_WARN("devices are connected!");
        return false;
    }
    const std::string name = fileNameOf(path);
    const bool own =
        std::ranges::any_of(NativeChecks, [&](const NativeCheck& check) { return name == check.producer; });
    if (own && !nativeCamerasAllow(catalog, name))
        return false;
    for (const CameraEntry& entry : catalog.everyCamera()) {
        if (entry.camera && static_cast<uint32_t>(entry.camera->getType()) == typeGenTL)
            closeGenTLInterface(entry.camera->impl().getTLInterface());
    }
    return true;
}

} // namespace Korva::GenICam
