/*
 * Turns the platform's list of network adapters into one record per MAC and address.
 * getNetInterfaceInfo hands each adapter that is up to addRecords, which collects the records in a
 * map, and then moves them to the caller's vector. The map both sorts the records and drops
 * repeats. If the listing fails, the vector stays as it was.
 */
#include "core/registry/NetworkAdapters.h"

#include "log/Log.h"
#include "platform/Adapters.h"
#include "transport/gev/IpText.h"

#include <algorithm>
#include <map>

namespace Korva::GenICam {

using namespace KRGenTL;
using Platform::Adapter;
using Platform::AdapterAddress;

namespace {

/// The gateway on the address's own subnet, or else the adapter's first.
uint32_t gatewayOf(const Adapter& adapter, const AdapterAddress& address)
{
    // The exclusive or leaves the bits in which the two differ, and the mask drops those of the
    // host part. With a 24-bit mask, hosts 1 and 20 of one subnet differ only in the last byte, so
    // the result is 0.
    const auto onSubnet = std::ranges::find_if(
        adapter.gateways, [&](uint32_t gateway) { return ((gateway ^ address.address) & address.mask) == 0; });
    if (onSubnet != adapter.gateways.end())
        return *onSubnet;
    return adapter.gateways.empty() ? 0 : adapter.gateways.front();
}

void addRecords(const Adapter& adapter, std::map<std::string, CTLInfo>& records)
{
    const std::string mac = macToText(adapter.mac);
    // The range may be a temporary vector; the loop keeps it alive until its end, so the reference
    // stays valid.
    for (const AdapterAddress& address :
         adapter.addresses.empty() ? std::vector<AdapterAddress>(1) : adapter.addresses) {
        const std::string key = mac + "&" + ipHostToText(address.address);
        if (adapter.addresses.size() > 1)
            QX_LOG_TRACE("strKey[%s]", key.c_str());
        const CTLInfo record = {
            {InfoKey::Description, adapter.name},
            {InfoKey::Mac, mac},
            {InfoKey::IpAddress, ipHostToText(address.address)},
            {InfoKey::SubnetMask, ipHostToText(address.mask)},
            {InfoKey::DefaultGateway, ipHostToText(gatewayOf(adapter, address))},
        };
        // The first record of a key stays; a later one with the same MAC and address is dropped
        // silently.
        records.try_emplace(key, record);
    }
}

} // namespace

void getNetInterfaceInfo(std::vector<CTLInfo>& interfaces)
{
    std::error_code error;
    const std::vector<Adapter> adapters = Platform::listAdapters(error);
    if (error) {
        QX_LOG_ERROR("GetAdaptersInfo failed,retVal %d.", error.value());
        return;
    }

    std::map<std::string, CTLInfo> records;
    for (const Adapter& adapter : adapters) {
        if (adapter.isUp)
            addRecords(adapter, records);
    }
    // This is also logged when there are adapters but none of them is up.
    if (records.empty())
        QX_LOG_ERROR("This machine has no network card!");
    for (auto& [key, record] : records)
        interfaces.push_back(std::move(record));
}

} // namespace Korva::GenICam
