#pragma once

#include "sim/Link.h"
#include "sim/firmware/Memory.h"

#include <initializer_list>
#include <memory>

namespace Sim {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

constexpr Time Never = Time::max();

/// A script or hook. Whoever calls it holds a copy of the pointer, because it may replace itself.
template <typename Function>
using Hook = std::shared_ptr<Function>;

template <typename Function>
Hook<Function> makeHook(Function function)
{
    return function ? std::make_shared<Function>(std::move(function)) : nullptr;
}

/// The camera's sockets on one link, under one address.
class Connector {
public:
    /// Call it inside the link's namespace.
    Connector(Link& onLink, uint32_t address, uint32_t mask, uint16_t extendedPort, uint16_t messagePort);

private:
    /// Comes before the sockets, which bind to it.
    struct AddressLease {
        AddressLease(Link& onLink, uint32_t leased, uint32_t mask);
        AddressLease(const AddressLease&) = delete;
        ~AddressLease();

        Link& link;
        uint32_t address;
    } m_lease;
    /// Also before the sockets: the ports that they are given are kept from those that ask for any, here and in any
    /// other socket of the namespace that binds later.
    struct PortReservation {
        explicit PortReservation(std::initializer_list<uint16_t> ports);
    } const m_reservation;

public:
    Link& link;
    const Socket broadcasts;
    const Socket control;
    const Socket extendedControl;
    const Socket messages;
    const Socket stream;
    const Socket files; ///< of the TFTP client
};

/// What the parts of the firmware share. The camera's lock guards all of it.
class Board {
public:
    explicit Board(CameraConfig cameraConfig) : config(std::move(cameraConfig)) {}

    void plugInto(Link& link);
    /// Moves every connector to this address, and updates the bootstrap registers.
    void setAddress(uint32_t address, uint32_t mask, uint32_t gateway);

    /// The connector by which the controlling host came; the stream and the events leave through it.
    const Connector& towardsHost() const { return *connectors[hostConnector]; }

    bool isOnline() const { return !silent && Clock::now() >= poweredAt; }
    /// Without a carrier the kernel would keep packets for later, which no camera does.
    bool reachesHost() const { return isOnline() && towardsHost().link.hasCarrier(); }
    uint64_t timestamp() const;

    const CameraConfig config;
    Memory memory;
    Counters counters;
    std::vector<std::shared_ptr<const Connector>> connectors;
    size_t hostConnector = 0;
    Endpoint commandSender; ///< of the write being executed, for a register that answers by another way
    bool silent = false;
    Time poweredAt;
    Time timestampZero;

private:
    std::shared_ptr<const Connector> connect(Link& link);
};

} // namespace Sim
