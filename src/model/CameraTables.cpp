/*
 * Files the camera objects of each discovery into tables and unites these into one map by camera
 * key. discoveryBegin() empties the tables within the scope, then discoveryFinish() files what was
 * found and rebuilds the map, so both need the same scope, in that order. GigE cameras go by mode
 * and address, the others by technology. Results of earlier discoveries outside the scope survive
 * and enter the united map again.
 */
#include "model/CameraTables.h"

#include "model/TechnologyMask.h"

#include <algorithm>
#include <iterator>

namespace Korva::GenICam {

namespace {

using enum DiscoveryTypes::EDiscoveryMode;
using enum DiscoveryTypes::EInterfaceType;

/// The technologies with one table each, in the order of the report.
constexpr struct Heading {
    // Also the index into m_byTechnology. typeNic is not listed, because its cameras are filed by
    // mode.
    uint32_t technology;
    const char* text;
} Headings[] = {
    {typeUsb3, "Usb:"},
    {typeCL, "CL:"},
    {typePCIe, "PCIe:"},
    {typeGenTL, "GenTL:"},
    {typeCLCaptureCard, "CLCaptureCard:"},
    {typeCLCardCamera, "CLCardCamera:"},
    {typeCXPCaptureCard, "CXPCaptureCard:"},
    {typeCXPCamera, "CXPCamera:"},
    {typeGigECaptureCard, "GigECaptureCard:"},
    {typeGigECardCamera, "GigECardCamera:"},
};

/// By mode. The two extended modes share a heading.
constexpr const char* ModeHeadings[] = {"Broadcast:", "Unicast:", "Extend:", nullptr};

/// The application need not have terminated the field.
template <size_t Size>
std::string fieldText(const char (&field)[Size])
{
    // Without a terminator std::find returns the end of the array, so the whole field is taken and
    // nothing beyond it is read.
    return {field, std::find(field, field + Size, '\0')};
}

// The null entry counts too, so modes 0 to 3 are known. Callers rely on this as the bound before
// they index m_gigeByMode.
bool isKnown(uint32_t mode)
{
    return mode < std::size(ModeHeadings);
}

bool isUnicast(uint32_t mode)
{
    return mode == discoveryUnicast || mode == discoveryExtendUnicast;
}

bool coversGigE(const DiscoveryScope& scope)
{
    return covers(scope.mask, typeNic) && isKnown(scope.mode);
}

std::string addressOf(const DiscoveryScope& scope)
{
    if (!isUnicast(scope.mode))
        return {};
    return fieldText(scope.mode == discoveryUnicast ? scope.modeInfo.unicastIp : scope.modeInfo.extendUnicastIp);
}

void logBanner(const char* step, const DiscoveryScope& scope, DUzEre::CallSite site = {})
{
    const auto& info = scope.modeInfo;
    QX_LOG_AT(site, DUzEre::priorityTrace,
              "*************** discovery %s. Mode:[%d] Extend:[%d] [%s] [%s] Unicast:[%s] ***************", step,
              static_cast<int>(scope.mode), static_cast<int>(info.extendInfo.value),
              fieldText(info.extendInfo.text).c_str(), fieldText(info.extendUnicastIp).c_str(),
              fieldText(info.unicastIp).c_str());
}

} // namespace

void CCameraTables::discoveryBegin(const DiscoveryScope& scope)
{
    logBanner("begin", scope);
    report();

    // Unicast drops only the table of its own address, and the tables of other addresses stay.
    // Broadcast has the empty address, hence a single table.
    if (coversGigE(scope))
        m_gigeByMode[scope.mode].erase(addressOf(scope));
    for (const Heading& heading : Headings) {
        if (covers(scope.mask, heading.technology))
            m_byTechnology[heading.technology].clear();
    }
}

void CCameraTables::discoveryFinish(const DiscoveryScope& scope, const Infra::TVector<ICameraPtr>& cameras)
{
    for (const ICameraPtr& camera : cameras)
        file(scope, camera);
    uniteTables(scope);

    report();
    logBanner("end", scope);
}

// Skips a null camera and one whose key is null, as getKey() gives for a camera that has gone
// offline.
void CCameraTables::file(const DiscoveryScope& scope, const ICameraPtr& camera)
{
    const char* key = camera ? camera->getKey() : nullptr;
    if (!key)
        return;
    const auto technology = static_cast<uint32_t>(camera->getInterfaceType());
    // A typeNic camera in an unknown mode falls through to the search, finds no heading and is not
    // filed. The search also ensures that only listed technologies become an index.
    if (technology == typeNic && isKnown(scope.mode))
        m_gigeByMode[scope.mode][addressOf(scope)][key] = camera;
    else if (std::ranges::count(Headings, technology, &Heading::technology) != 0)
        m_byTechnology[technology][key] = camera;
}

// Later assignments replace earlier ones for the same key. If modes 0 and 2 both hold a camera and
// mode 0 was just searched, the loop leaves the object of mode 2, and the last step puts that of
// mode 0 back.
void CCameraTables::uniteTables(const DiscoveryScope& scope)
{
    m_totalCameras.clear();
    for (uint32_t mode = 0; isKnown(mode); ++mode)
        uniteGigE(mode);
    for (const Table& table : m_byTechnology) {
        for (const auto& [key, camera] : table)
            m_totalCameras[key] = camera;
    }
    // Of the objects that several modes gave for one camera, the one just handed out holds.
    if (coversGigE(scope))
        uniteGigE(scope.mode);
}

// In a unicast mode only the first camera of each address enters, in key order: with keys "A" and
// "B" under one address, "A" is taken.
void CCameraTables::uniteGigE(uint32_t mode)
{
    for (const auto& [address, table] : m_gigeByMode[mode]) {
        for (const auto& [key, camera] : table) {
            m_totalCameras[key] = camera;
            if (isUnicast(mode))
                break; // an address stands for one camera
        }
    }
}

void CCameraTables::report(DUzEre::CallSite site) const
{
    if (!DUzEre::isTraceEnabled())
        return;

    const auto logHeading = [&](const char* text) { QX_LOG_AT(site, DUzEre::priorityTrace, "%s", text); };
    const auto logKeys = [&](const Table& table, const std::string& prefix = {}) {
        for (const auto& [key, camera] : table)
            QX_LOG_AT(site, DUzEre::priorityTrace, "%s[%s]", prefix.c_str(), key.c_str());
    };

    logHeading("Total:");
    logKeys(m_totalCameras);
    for (uint32_t mode = 0; isKnown(mode); ++mode) {
        // The mode without a heading lists its cameras directly below those of the mode before it.
        if (ModeHeadings[mode])
            logHeading(ModeHeadings[mode]);
        for (const auto& [address, table] : m_gigeByMode[mode])
            logKeys(table, isUnicast(mode) ? "[" + address + "] " : "");
    }
    for (const Heading& heading : Headings) {
        logHeading(heading.text);
        logKeys(m_byTechnology[heading.technology]);
    }
}

} // namespace Korva::GenICam
