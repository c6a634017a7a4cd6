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

bool anyOpen(const CCatalog& catalog, std::initializer_list<uint32_t> technologies)
{
    for (const CameraEntry& entry : catalog.everyCamera()) {
        if (entry.camera &&
            std::ranges::find(technologies, static_cast<uint32_t>(entry.camera->getType())) != technologies.end() &&
            entry.isOpen())
            return true;
    }
    return false;
}

struct NativeCheck {
    std::string_view namePart;
    const char* clearing;
    std::initializer_list<uint32_t> technologies;
    const char* refusal;
};

} // namespace

bool clearGenTLIFHandle(const CCatalog& catalog, const std::string& path)
{
    if (anyOpen(catalog, {typeGenTL})) {
        QX_LOG_WARN("devices are connected!");
        return false;
    }
    const std::string name = fileNameOf(path);
    if (name == "RIZIVerazezuZE.cti" || name == "ZEDavazaziVAR.cti" || name == "DIZuzaduroZ3I.cti") {
        static const NativeCheck checks[] = {
            {"U3V", "Clear U3V camera map.", {typeUsb3}, "CameraUsb devices are connected!"},
            {"GEV", "Clear GEV camera map.", {typeNic}, "Broadcast devices are connected!"},
            {"CL", "Clear CL camera map.", {typeCLCardCamera, typeCL}, "CameraLink devices are connected!"},
            {"CML", "Clear CL camera map.", {typeCLCardCamera, typeCL}, "CameraLink devices are connected!"},
        };
        for (const NativeCheck& check : checks) {
            if (!containsIgnoringCase(name, check.namePart))
                continue;
            QX_LOG_INFO("%s", check.clearing);
            if (anyOpen(catalog, check.technologies)) {
                QX_LOG_WARN("%s", check.refusal);
                return false;
            }
            break;
        }
    }
    for (const CameraEntry& entry : catalog.everyCamera()) {
        if (entry.camera && static_cast<uint32_t>(entry.camera->getType()) == typeGenTL)
            closeGenTLInterface(entry.camera->impl().getTLInterface());
    }
    return true;
}

} // namespace Korva::GenICam
