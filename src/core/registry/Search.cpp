/*
 * Runs one device search for each interface of a technology and gathers the results.
 * searchInterfaces gets the interfaces from findInterface and hands each to searchInterface, which
 * creates its component, lets it discover and reads its device list. Network adapters take a
 * detour through searchAdapter, which checks the address and sets the discovery mode first. An
 * interface that fails on the way yields nothing and is left out of the results.
 */
#include "core/registry/Search.h"

#include "core/registry/Stacks.h"
#include "log/Log.h"
#include "qxsdk/component/Component.h"

#include <bit>
#include <cstdio>
#include <future>
#include <optional>

namespace Korva::GenICam {

using namespace KRGenTL;

namespace {

// WithoutAddress is kept apart from Unusable because such an adapter is not searched but still
// counts as a success.
enum class AdapterState { Unusable, WithoutAddress, Usable };

AdapterState checkNetInteface(const CTLInfo& adapter)
{
    const std::string mac = adapter.value(InfoKey::Mac);
    std::string address;
    if (!adapter.getMetaValue(InfoKey::IpAddress, address)) {
        QX_LOG_ERROR("Get network card ip addr failed, no ip information! MAC[%s]", mac.c_str());
        return AdapterState::Unusable;
    }
    unsigned part[4] = {};
    // sscanf returns how many numbers it converted, so a text with only three parts gives 3 and is
    // refused.
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u", &part[0], &part[1], &part[2], &part[3]) != 4) {
        QX_LOG_ERROR("Convert network card  ip-str to ip-int failed! IP[%s]-MAC[%s]", address.c_str(), mac.c_str());
        return AdapterState::Unusable;
    }
    return (part[0] | part[1] | part[2] | part[3]) == 0 ? AdapterState::WithoutAddress : AdapterState::Usable;
}

bool searchAdapter(const SearchedInterface& adapter, const SearchOptions& options)
{
    const AdapterState state = checkNetInteface(adapter.info);
    if (state == AdapterState::Unusable) {
        QX_LOG_INFO("Net card is not valid, it maybe forbidden");
        return false;
    }
    if (state == AdapterState::WithoutAddress)
        return true;
    // The mode has to be set before the discovery that uses it. The bit_cast compiles only while
    // both structures have the same size and are trivially copyable, so a change in the size of
    // one alone stops the build.
    adapter.interface->setDiscoveryMode(options.mode, std::bit_cast<SDiscoveryModeInfo>(options.modeInfo));
    return adapter.interface->discoveryDeviceList();
}

bool hasAdapters(const Technology& technology)
{
    return technology.interfaceIdentity == InterfaceIdentity::Adapter;
}

std::optional<SearchedInterface> searchInterface(const Technology& technology, const CTLInfo& info,
                                                 const SearchOptions& options)
{
    SearchedInterface result{
        info, Component::getComponentInstance<ITLInterface>(info, Component::ClassID(technology.name), "")};
    if (!result.interface) {
        QX_LOG_ERROR("getComponentInstance<ITLInterface> failed! ClassID[%s]", technology.name);
        return std::nullopt;
    }
    const bool searched =
        hasAdapters(technology) ? searchAdapter(result, options) : result.interface->discoveryDeviceList();
    if (!searched)
        return std::nullopt;
    result.interface->getDeviceList(result.devices);
    return result;
}

} // namespace

std::vector<SearchedInterface> searchInterfaces(const Technology& technology, const SearchOptions& options,
                                                size_t* listed)
{
    const std::vector<CTLInfo> interfaces = findInterface(technology, options.identifier);
    // Counted before the searches, so that interfaces which fail later are included.
    if (listed)
        *listed = interfaces.size();

    // Each adapter waits out its own time for answers, so they wait side by side. Where no thread is to be had, a
    // search is deferred to this one.
    const bool sideBySide = hasAdapters(technology) && interfaces.size() > 1;
    // A search that is only deferred runs inside get() below, on the calling thread and one after
    // another.
    const std::launch policy = sideBySide ? std::launch::async | std::launch::deferred : std::launch::deferred;
    std::vector<std::future<std::optional<SearchedInterface>>> searches;
    searches.reserve(interfaces.size());
    // The searches hold references to the elements of `interfaces` and to the arguments.
    // `interfaces` is declared before `searches` and so outlives it, and the future of a started
    // search waits for it when destroyed, even if an exception leaves this function early.
    for (const CTLInfo& info : interfaces)
        searches.push_back(std::async(policy, [&] { return searchInterface(technology, info, options); }));

    std::vector<SearchedInterface> results;
    // Collecting in the order of launch keeps the order of enumeration, whichever search ends
    // first. An exception from a search comes out of get() here.
    for (auto& search : searches) {
        if (auto result = search.get())
            results.push_back(std::move(*result));
    }
    return results;
}

} // namespace Korva::GenICam
