#include "core/registry/Sightings.h"

#include "core/registry/CameraKey.h"
#include "log/Log.h"

#include <algorithm>
#include <map>

namespace Korva::GenICam {

using namespace KRGenTL;

namespace {

namespace UsbKey {
constexpr const char* PortId = "Port ID";
constexpr const char* Speed = "Speed";
constexpr const char* MaxPower = "Max Power";
constexpr const char* DoubleConnected = "Double Usb Connected";
} // namespace UsbKey

/// The key of a record, or nothing after saying at `site` that there is none.
std::string cameraKey(const CTLInfo& device, uint32_t technologyNumber, DUzEre::CallSite site = {})
{
    std::string key = generateKey(device, technologyNumber);
    if (key.empty())
        QX_LOG_AT(site, DUzEre::priorityError, "Generate camera key failed!");
    return key;
}

/// The place of the call, for the lines of a step of the discovery that is taken there rather than in a function of its
/// own: they name the step.
DUzEre::CallSite stepAt(const char* step, DUzEre::CallSite here = {})
{
    return {here.file, here.line, step};
}

enum class Cable { Only, Master, Auxiliary };

Cable cableOf(const CTLInfo& device)
{
    const std::string model = device.value(InfoKey::Model);
    if (model.find("#Master") != std::string::npos)
        return Cable::Master;
    return model.find("#Aux") != std::string::npos ? Cable::Auxiliary : Cable::Only;
}

void addAuxiliaryCable(CTLInfo& master, const CTLInfo& auxiliary)
{
    const std::string model = master.value(InfoKey::Model);
    master.updateMetaValue(InfoKey::Model, model.substr(0, model.find('#')));
    master.updateMetaValue(UsbKey::DoubleConnected, "True");

    // The slower cable sets the pace.
    if (const std::string speed = auxiliary.value(UsbKey::Speed); speed != "Super") {
        master.updateMetaValue(UsbKey::Speed, speed);
        master.updateMetaValue(UsbKey::MaxPower, auxiliary.value(UsbKey::MaxPower));
    }
}

/// A camera with two cables is listed twice under one serial number, perhaps by two controllers.
void checkDoubleUSBConnectionStatus(std::vector<Sighting>& sightings)
{
    std::erase_if(sightings, [](const Sighting& sighting) {
        return !sighting.device.find(InfoKey::Model) || !sighting.device.find(InfoKey::SerialNumber);
    });

    std::map<std::string, CTLInfo> auxiliaries;
    for (const Sighting& sighting : sightings) {
        if (cableOf(sighting.device) != Cable::Auxiliary)
            continue;
        auxiliaries.try_emplace(sighting.device.value(InfoKey::SerialNumber), sighting.device);
        // It describes its master's cable all the same; only its key is asked for.
        cameraKey(sighting.device, DiscoveryTypes::typeUsb3);
    }
    std::erase_if(sightings, [](const Sighting& sighting) { return cableOf(sighting.device) == Cable::Auxiliary; });

    for (Sighting& sighting : sightings) {
        const auto auxiliary = auxiliaries.find(sighting.device.value(InfoKey::SerialNumber));
        if (auxiliary != auxiliaries.end() && cableOf(sighting.device) == Cable::Master)
            addAuxiliaryCable(sighting.device, auxiliary->second);
    }
}

bool checkDeviceReplaceable(const CTLInfo& stored, const CTLInfo& found)
{
    return hasValidIpConfiguration(found) && !hasValidIpConfiguration(stored);
}

std::vector<Sighting> onePerKey(const Technology& technology, std::vector<Sighting> sightings)
{
    std::vector<Sighting> chosen;
    for (Sighting& sighting : sightings) {
        // A record is looked up among the known cameras by its key, and then registered under it: each asks for the
        // key, and each says so when there is none.
        sighting.key = cameraKey(sighting.device, technology.number, stepAt("queryDevice"));
        if (sighting.key.empty()) {
            cameraKey(sighting.device, technology.number, stepAt("addDevice"));
            continue;
        }
        if (const auto stored = std::ranges::find(chosen, sighting.key, &Sighting::key); stored != chosen.end()) {
            const bool isGigEVision = technology.number == DiscoveryTypes::typeNic;
            if (!isGigEVision || !checkDeviceReplaceable(stored->device, sighting.device)) {
                QX_LOG_AT(stepAt("addDevice"), DUzEre::priorityTrace,
                          "Add TLDevice failed, already exist! CameraKey[%s]", sighting.key.c_str());
                continue;
            }
            chosen.erase(stored);
        }
        chosen.push_back(std::move(sighting));
    }
    return chosen;
}

/// Cameras that repeat a port come first.
std::vector<Sighting> inPortOrder(const std::vector<Sighting>& sightings)
{
    std::vector<Sighting> ordered;
    std::map<std::string, Sighting> byPort;
    for (const Sighting& sighting : sightings) {
        const std::string port = sighting.device.value(UsbKey::PortId);
        if (!byPort.try_emplace(port, sighting).second) {
            QX_LOG_ERROR("UsbCamera device info port-id repeat. repeat-port-id[%s]", port.c_str());
            ordered.push_back(sighting);
        }
    }
    for (const auto& [port, sighting] : byPort)
        ordered.push_back(sighting);
    return ordered;
}

std::vector<Sighting> inKeyOrder(std::vector<Sighting> sightings)
{
    std::ranges::sort(sightings, {}, [](const Sighting& it) { return std::tie(it.interfaceIndex, it.key); });
    return sightings;
}

} // namespace

bool hasValidIpConfiguration(const CTLInfo& device)
{
    const std::string* configuration = device.find(InfoKey::IpConfiguration);
    return configuration && *configuration == IpConfigurationText::Valid;
}

std::vector<Sighting> selectSightings(const Technology& technology, const std::vector<SearchedInterface>& interfaces)
{
    std::vector<Sighting> sightings;
    for (size_t index = 0; index < interfaces.size(); ++index) {
        for (const CTLInfo& device : interfaces[index].devices)
            sightings.push_back({index, device, {}});
    }

    if (technology.number != DiscoveryTypes::typeUsb3)
        return inKeyOrder(onePerKey(technology, std::move(sightings)));
    checkDoubleUSBConnectionStatus(sightings);
    return inPortOrder(onePerKey(technology, std::move(sightings)));
}

} // namespace Korva::GenICam
