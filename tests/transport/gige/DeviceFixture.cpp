/*
 * Takes a test from a simulated link to a working device, and wraps the register calls it then
 * makes. Control runs from the link to an adapter object, through a repeated discovery to a device
 * built from one of its results, and then through connect and download. Setup steps go through one
 * check that throws with the last error, so a test stops where its setup broke. The register
 * helpers report failure to the caller instead, because tests also expect refusals.
 */
#include "DeviceFixture.h"

#include "platform/Adapters.h"
#include "qxsdk/component/Component.h"
#include "transport/gev/IpText.h"
#include "transport/gige/GigeSystem.h"

#include <arpa/inet.h>

namespace Korva::KRGenTL {
namespace {

const Component::ClassID gigeVision("GigeVision");

} // namespace

void require(bool succeeded, const std::string& step)
{
    if (!succeeded)
        throw std::runtime_error(step + " failed: " + lastError());
}

std::string macOf(const Sim::Link& link)
{
    return macToText(Platform::findAdapter(Sim::ipv4(link.hostAddress())).value().mac);
}

TLInterfacePtr adapterOn(const Sim::Link& link)
{
    // The lookup below goes through the factories, so they must be registered first. This runs for
    // every adapter.
    registerGigeFactories();
    const CTLInfo info{{"MAC", macOf(link)},
                       {"Description", link.name()},
                       {"IP Address", link.hostAddress()},
                       {"Subnet Mask", link.mask()},
                       {"Default Gateway", "0.0.0.0"}};
    const auto adapter = Component::getComponentInstance<ITLInterface>(info, gigeVision, "");
    // The object may be one that an earlier test has used.
    adapter->setDiscoveryMode(discoveryBroadcast, {});
    return adapter;
}

std::vector<CTLInfo> discover(const TLInterfacePtr& adapter, size_t count)
{
    std::vector<CTLInfo> devices;
    // A refused discovery throws from inside the loop; only a list that is still too short leads
    // to another round.
    const bool found = eventually([&] {
        require(adapter->discoveryDeviceList(), "discovery");
        adapter->getDeviceList(devices);
        return devices.size() >= count;
    });
    require(found, "finding the cameras");
    return devices;
}

void useUnicast(const TLInterfacePtr& adapter, const std::string& address)
{
    SDiscoveryModeInfo mode{.unicastIp = {}};
    // copy() adds no terminator. The zeroed array supplies it as long as the address is shorter
    // than the array.
    address.copy(mode.unicastIp, sizeof mode.unicastIp);
    adapter->setDiscoveryMode(discoveryUnicast, mode);
}

TLDevicePtr makeDevice(const CTLInfo& info, const TLInterfacePtr& adapter)
{
    return Component::getComponentInstance<ITLDevice>(info, adapter, gigeVision, "");
}

TLDevicePtr deviceOn(const Sim::Link& link)
{
    const TLInterfacePtr adapter = adapterOn(link);
    // discover() throws unless it has found at least one device, so front() has an element to
    // return.
    return makeDevice(discover(adapter).front(), adapter);
}

void open(const TLDevicePtr& device, uint32_t permission)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    Infra::CString name;
    require(device->connect(permission), "connect");
    require(device->downLoadXML(data, length, name), "download");
}

TLDevicePtr openedOn(const Sim::Link& link, uint32_t permission)
{
    const TLDevicePtr device = deviceOn(link);
    open(device, permission);
    return device;
}

CTLInfo infoOf(const TLDevicePtr& device)
{
    CTLInfo info;
    device->getInformation(info);
    return info;
}

bool writeRegister(const TLDevicePtr& device, uint32_t address, uint32_t value)
{
    uint32_t length = 4;
    // The device takes register values in network byte order.
    return device->setRegister(address, htonl(value), length, true);
}

std::optional<uint32_t> readRegister(const TLDevicePtr& device, uint32_t address)
{
    uint32_t length = 4;
    uint64_t value = 0;
    if (!device->getRegister(address, &value, length, true))
        return std::nullopt;
    // The slot holds the register's bytes as they came. On a little-endian host a width of 320
    // (0x140) reads as 0x40010000 until ntohl turns it round.
    return ntohl(static_cast<uint32_t>(value));
}

std::string lastError()
{
    // The longest code takes 12 of the 16 bytes: "0x", eight digits, a space and the terminator.
    char code[16];
    std::snprintf(code, sizeof code, "0x%x ", Infra::getLastError());
    return code + std::string(Infra::getErrMsg(Infra::getLastError()));
}

void replyTo(Sim::Camera& camera, uint16_t code, uint32_t address, Sim::Reply reply)
{
    // The script runs after this function has returned, so it captures by value. It replaces the
    // one set before, so only the latest special reply applies.
    camera.setCommandScript([=](const Sim::Command& command) {
        return command.code == code && command.address() == address ? reply : Sim::Reply{};
    });
}

IdleStreamPtr idleStreamOf(const TLDevicePtr& device)
{
    const IdleStreamPtr stream(new IdleStream);
    // Opening hands the stream its host, socket and packet size, so a test can read them once this
    // returns.
    require(device->openStreamChannel(stream, 0), "opening the stream channel");
    return stream;
}

} // namespace Korva::KRGenTL
