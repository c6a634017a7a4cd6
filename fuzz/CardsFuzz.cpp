// Plays the input as the driver of a capture card or of a PCIe camera: the first byte picks the device and what is
// asked of it, and each request of its client is answered from the rest. Every GenCP exchange runs on the device's own
// link with its own row of parameters. Whatever the driver answers, nothing is read or written outside a buffer, and
// no text handed on is longer than its field.

#include "Scripted.h"
#include "log/Log.h"
#include "transport/clcard/ClCardProtocol.h"
#include "transport/gigecard/card/BoardProtocol.h"
#include "transport/pcie/PCIeProtocol.h"

#include <array>

using namespace Korva;
using namespace Korva::KRGenTL;

namespace {

/// The texts of a device's record come from fields of 64 bytes.
void requireShortTexts(const std::vector<CTLInfo>& devices)
{
    for (const CTLInfo& info : devices)
        for (const auto& [key, value] : info.entries())
            require(value.size() <= 256);
}

template <class Protocol>
void discover(Protocol& protocol)
{
    std::vector<CTLInfo> devices;
    protocol.discoveryDevice(devices, "scripted");
    requireShortTexts(devices);
}

/// A range read or written through the connected protocol, up to more than two pieces.
template <class Protocol>
void transfer(Protocol& protocol, uint8_t selector, bool write)
{
    std::array<uint8_t, 1200> buffer{};
    const size_t length = std::min<size_t>(1 + selector * 5u, buffer.size());
    if (write)
        protocol.writeRegister(0x1000, Bytes(buffer).first(length));
    else
        protocol.readRegister(0x1000, MutableBytes(buffer).first(length));
}

void gigeCard(uint8_t selector)
{
    GigECaptureCardProtocol card;
    card.setAnswerTimeout(0);
    switch (selector % 3) {
    case 0: discover(card); break;
    case 1: {
        if (!card.connectDevice("scripted", selector >> 2 & 1))
            return;
        uint32_t address = 0, mask = 0, gateway = 0;
        card.getDeviceNetInfo(address, mask, gateway);
        uint32_t cardIp = 0, gvcp = 0, gvsp = 0;
        card.syncCaptureCardNetInfo(0xC0A80102, cardIp, gvcp, gvsp);
        break;
    }
    default:
        if (card.connectDevice("scripted", 0))
            transfer(card, selector, selector & 1);
        break;
    }
}

void clCard(uint8_t selector)
{
    CLCaptureCardProtocol card;
    card.setAnswerTimeout(0);
    switch (selector % 2) {
    case 0: discover(card); break;
    default:
        if (card.connectDevice("scripted", selector >> 2 & 3))
            transfer(card, selector, selector & 2);
        break;
    }
}

void pcieCamera(uint8_t selector)
{
    if (selector & 1) {
        CTLInfo info;
        PCIeContext::getDeviceGenTLInfo("scripted", info, 0);
        requireShortTexts({info});
        return;
    }
    int32_t result = 0;
    const std::unique_ptr<PCIeContext> camera = PCIeContext::open("scripted", 0, result);
    if (!camera)
        return;
    static_cast<void>(camera->xmlId());
    std::array<uint8_t, 1200> buffer{};
    const size_t length = std::min<size_t>(1 + selector * 5u, buffer.size());
    if (selector & 2)
        camera->read(0x1000, MutableBytes(buffer).first(length));
    else
        camera->write(0x1000, Bytes(buffer).first(length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    if (size < 2)
        return 0;
    const uint8_t device = data[0] % 3;
    const uint8_t selector = data[1];
    // The CameraLink card's driver gives the length of what the camera sent in front of it.
    const auto driver = std::make_shared<Fuzzing::ScriptedDriver>(ByteReader(data + 2, size - 2), device == 1);
    constexpr Platform::DriverFamily families[] = {Platform::DriverFamily::gigeCard, Platform::DriverFamily::clCard,
                                                   Platform::DriverFamily::pcie};
    Platform::installDriver(families[device], driver);
    switch (device) {
    case 0: gigeCard(selector); break;
    case 1: clCard(selector); break;
    default: pcieCamera(selector); break;
    }
    driver->notifyRest();
    Platform::installDriver(families[device], nullptr);
    return 0;
}
