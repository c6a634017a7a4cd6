#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Korva::Platform {

/// IPv4 addresses here are numbers in host byte order.
struct AdapterAddress {
    uint32_t address = 0;
    uint32_t mask = 0;
};

struct Adapter {
    unsigned index = 0;
    std::string name;
    std::array<uint8_t, 6> mac{};
    uint32_t mtu = 0;
    bool isUp = false;       ///< Switched on by the administrator.
    bool hasCarrier = false; ///< The cable is in and the other end is alive.
    std::vector<AdapterAddress> addresses;
    std::vector<uint32_t> gateways; ///< Of the default routes through this adapter.
};

/// The network adapters other than loopback, in the kernel's order. Empty, with `error` set, when it will not tell.
std::vector<Adapter> listAdapters(std::error_code& error);
std::vector<Adapter> listAdapters();

/// The first adapter that has `address`.
std::optional<Adapter> findAdapter(uint32_t address);

} // namespace Korva::Platform
