/*
 * Puts the camera on a link: an address on the interface, its ports, and the sockets bound to
 * them. Member order in a connector does the work, since the address must exist and the ports be
 * reserved before the sockets bind, and destruction runs the other way. Both plugInto and
 * setAddress build connectors through connect, which takes address and mask from the registers.
 */
#include "sim/firmware/Board.h"

#include "sim/NetworkStack.h"

#include <netinet/in.h>

#include <vector>

namespace Sim {

Connector::AddressLease::AddressLease(Link& onLink, uint32_t leased, uint32_t mask) : link(onLink), address(leased)
{
    link.addAddress(address, mask);
}

Connector::AddressLease::~AddressLease()
{
    try {
        link.removeAddress(address);
    } catch (const std::exception&) {
        // A test has deleted the adapter, and the address went with it.
    }
}

Connector::PortReservation::PortReservation(std::initializer_list<uint16_t> ports)
{
    std::vector<uint16_t> given;
    for (const uint16_t port : ports) {
        if (port != 0)
            given.push_back(port);
    }
    reservePorts(given);
}

Connector::Connector(Link& onLink, uint32_t address, uint32_t mask, uint16_t extendedPort, uint16_t messagePort)
    : m_lease(onLink, address, mask), m_reservation({ControlPort, extendedPort, messagePort}), link(onLink),
      broadcasts({INADDR_ANY, ControlPort}), control({address, ControlPort}), extendedControl({address, extendedPort}),
      messages({address, messagePort}), stream({address, 0}), files({address, 0})
{}

std::shared_ptr<const Connector> Board::connect(Link& link)
{
    const uint32_t address = memory.get32(Reg::CurrentAddress);
    const uint32_t mask = memory.get32(Reg::CurrentMask);
    // Zero stands for no extra port: PortReservation skips it, and the extended socket then asks
    // for any port.
    const uint16_t extendedPort = config.controlPort == ControlPort ? 0 : config.controlPort;
    std::shared_ptr<const Connector> connector;
    link.runInside(
        [&] { connector = std::make_shared<Connector>(link, address, mask, extendedPort, config.messageSourcePort); });
    return connector;
}

void Board::plugInto(Link& link)
{
    connectors.push_back(connect(link));
}

void Board::setAddress(uint32_t address, uint32_t mask, uint32_t gateway)
{
    // Has to be read before the register is overwritten below. With the same address the existing
    // sockets stay.
    const bool moves = address != memory.get32(Reg::CurrentAddress);
    memory.set32(Reg::CurrentAddress, address);
    memory.set32(Reg::CurrentMask, mask);
    memory.set32(Reg::CurrentGateway, gateway);
    // The registers are already new here, because connect reads them.
    for (size_t i = 0; moves && i < connectors.size(); ++i)
        connectors[i] = connect(connectors[i]->link);
}

uint64_t Board::timestamp() const
{
    return static_cast<uint64_t>(std::chrono::nanoseconds(Clock::now() - timestampZero).count());
}

} // namespace Sim
