/*
 * Ties each technology number to the functions that register its factories and list its
 * interfaces, and drives the transport systems through that table. startStacks registers the
 * factories and then initialises the system of each technology; stopStacks undoes the second step.
 * findInterface asks the lister of a technology, where one set by installInterfaceLister takes
 * precedence over the table. These installed listers are the state shared between calls, and a
 * mutex guards them. The two GenTL functions only pass their call on to that stack.
 */
#include "core/registry/Stacks.h"

#include "core/Errors.h"
#include "core/registry/BusInterfaces.h"
#include "core/registry/CameraLinkPorts.h"
#include "core/registry/CaptureBoards.h"
#include "core/registry/NetworkAdapters.h"
#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "qxsdk/component/Component.h"
#include "transport/cameralink/CLSystem.h"
#include "transport/clcard/ClCardStack.h"
#include "transport/clcard/camera/CardCamStack.h"
#include "transport/coaxpress/CXPSystem.h"
#include "transport/gentl/GenTLSystem.h"
#include "transport/gige/GigeSystem.h"
#include "transport/gigecard/camera/CardCamSystem.h"
#include "transport/gigecard/card/CardSystem.h"
#include "transport/pcie/PCIeSystem.h"
#include "transport/usb3/U3vSystem.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace Korva::GenICam {

using namespace KRGenTL;

namespace {

using Identifier = CInternalSystem::_IdentifierInfo;

// Plain function pointers suffice because the lambdas in the table capture nothing, and they let
// the table be constexpr.
struct Stack {
    uint32_t technology;
    void (*registerFactories)();
    void (*listInterfaces)(std::vector<CTLInfo>& interfaces, const Identifier& identifier);
};

/// The only place where the core names a stack, in the order of registration.
constexpr Stack Stacks[] = {
    {DiscoveryTypes::typeNic, registerGigeFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) { getNetInterfaceInfo(interfaces); }},
    {DiscoveryTypes::typeUsb3, registerU3VFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) { getUsbInterfaceInfo(interfaces); }},
    {DiscoveryTypes::typeCL, registerCLFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) { getCLInterfaceInfo(interfaces); }},
    {DiscoveryTypes::typePCIe, registerPCIeFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) { getPCIeInterfaceInfo(interfaces); }},
    {DiscoveryTypes::typeGenTL, registerGenTLFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) { getGenTLInterfaceInfo(interfaces); }},
    {DiscoveryTypes::typeCLCaptureCard, registerCLCaptureCardFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) {
         enumCaptureBoards(interfaces, listCLCardPaths(), CLCaptureBoard);
     }},
    {DiscoveryTypes::typeCLCardCamera, registerCLCardCamFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier& identifier) {
         // The one row that uses the identifier; the others ignore it, so for them it does not
         // narrow the list.
         getCLCardCameraInterfaceInfo(interfaces, identifier);
     }},
    {DiscoveryTypes::typeGigECaptureCard, registerGigECaptureCardFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) {
         enumCaptureBoards(interfaces, listGigECardPaths(), GigECaptureBoard);
     }},
    {DiscoveryTypes::typeGigECardCamera, registerGigECardCamFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) {
         // The card paths are the same as for typeGigECaptureCard. Only the last argument differs,
         // so a change to listGigECardPaths affects both technologies.
         enumCaptureBoards(interfaces, listGigECardPaths(), GigECardCameraBoard);
     }},
    {DiscoveryTypes::typeCXPCaptureCard, registerCXPCaptureCardFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) { getCXPCaptureCardInterfaceInfo(interfaces); }},
    {DiscoveryTypes::typeCXPCamera, registerCXPCameraFactories,
     [](std::vector<CTLInfo>& interfaces, const Identifier&) { getCXPCameraInterfaceInfo(interfaces); }},
};

// The mutex must be held for every access to the map, reading included, since a lookup in listerOf
// can insert.
struct InstalledListers {
    std::mutex mutex;
    std::map<uint32_t, InterfaceLister> byTechnology;
};

InstalledListers& installedListers()
{
    // Built at the first call; the language lets only one thread do so while others wait.
    static NeverDestroyed<InstalledListers> listers;
    return *listers;
}

// Returns a copy, which the caller runs after the lock is released. A lister can therefore take
// its time, or install another one, without blocking on this mutex.
InterfaceLister listerOf(uint32_t technologyNumber)
{
    InstalledListers& installed = installedListers();
    const std::lock_guard lock(installed.mutex);
    // The lookup adds an empty entry for a number that has none. An empty lister tests as false,
    // so the search goes on to the table.
    if (const InterfaceLister& lister = installed.byTechnology[technologyNumber])
        return lister;
    // A number that is in neither place gives an empty lister, which findInterface tests for.
    const auto stack = std::ranges::find(Stacks, technologyNumber, &Stack::technology);
    return stack == std::end(Stacks) ? nullptr : stack->listInterfaces;
}

// Goes by the rows of technologies() and not by the table above. A technology without a system
// component is skipped, and the result of the operation is not looked at, so one that returns
// false does not keep the rest from their turn.
void forEachSystem(bool (ITLSystem::*operation)())
{
    for (const Technology& row : technologies()) {
        if (const auto system = createTLSystemComponent(row.name))
            (system.get()->*operation)();
    }
}

} // namespace

void startStacks()
{
    // All factories come first, because forEachSystem creates the systems by class id and needs
    // them registered by then.
    for (const Stack& stack : Stacks)
        stack.registerFactories();
    forEachSystem(&ITLSystem::initSystem);
}

// The systems are taken in the same order as at the start, not in reverse, and the factories stay
// registered.
void stopStacks()
{
    forEachSystem(&ITLSystem::unInitSystem);
}

Component::TComPtr<ITLSystem> createTLSystemComponent(const char* classId)
{
    return Component::getComponentInstance<ITLSystem>(Component::ClassID(classId), "");
}

std::vector<CTLInfo> findInterface(const Technology& technology, const Identifier& identifier)
{
    std::vector<CTLInfo> interfaces;
    // Without a lister the list stays empty, and the warning below is the same as for a lister
    // that found nothing.
    if (const InterfaceLister list = listerOf(technology.number))
        reportingExceptions([&] { list(interfaces, identifier); });
    if (interfaces.empty())
        QX_LOG_WARN("Here is no %s interface, num is 0!", technology.labels.interface);
    return interfaces;
}

// clearGenTLIFHandle calls this once per GenTL camera, so cameras that share an interface bring
// the same one here repeatedly.
void closeGenTLInterface(const TLInterfacePtr& interface)
{
    releaseGenTLInterface(interface);
}

// Does not ask whether a camera is still open; that answer comes from clearGenTLIFHandle and has
// to be obtained beforehand.
bool changeGenTLProducer(const std::string& path)
{
    return switchGenTLProducer(path);
}

void installInterfaceLister(uint32_t technologyNumber, InterfaceLister lister)
{
    InstalledListers& installed = installedListers();
    const std::lock_guard lock(installed.mutex);
    // Replaces an earlier lister of the same number, and an empty one brings the table's row back
    // into use. A findInterface that is already running finishes with the copy it took.
    installed.byTechnology[technologyNumber] = std::move(lister);
}

} // namespace Korva::GenICam
