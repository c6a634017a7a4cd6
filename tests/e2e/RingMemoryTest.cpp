// The machine's memory as the driver clients share it among the rings of every family that the process holds.

#include "HostileModule.h"
#include "qxsdk/driver/gige_filter.h"
#include "qxsdk/driver/pcie.h"
#include "qxsdk/driver/pcie_cl.h"
#include "qxsdk/driver/pcie_gige.h"
#include "qxsdk/driver/u3v_.h"
#include "support/DriverModule.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr uint64_t mebibyte = 1 << 20;

uint64_t machineMemory()
{
    return uint64_t(::sysconf(_SC_PHYS_PAGES)) * uint64_t(::sysconf(_SC_PAGESIZE));
}

/// How many buffers of at most 2 GiB make `bytes`, as a buffer's size is a 32-bit number.
uint32_t buffersFor(uint64_t bytes)
{
    return static_cast<uint32_t>(bytes / (2048 * mebibyte) + 1);
}

/// A USB3 Vision stream ring of `bytes`, less under a kibibyte a buffer, whatever the machine's size: buffers of whole
/// mebibytes and a last transfer of what is left; the hostile driver never touches them.
U3VStreamConfig usb3Ring(uint64_t bytes)
{
    const uint32_t count = std::min(buffersFor(bytes), 200u);
    const uint64_t perBuffer = bytes / count;
    return {.bufferCount = count,
            .payloadTransferSize = mebibyte,
            .payloadTransferCount = static_cast<uint32_t>(perBuffer / mebibyte),
            .finalTransfer1Size = static_cast<uint32_t>(perBuffer % mebibyte / 1024 * 1024),
            .grabModel = 1};
}

uint64_t openUsb3Camera()
{
    const U3VOpenParam param{{0, 0}, "hostile"};
    return U3V_openDevice(&param);
}

/// A family whose driver fills buffers of its own: its device open, a start of `count` buffers of `size` bytes, with
/// the result that a start gives when the memory is not there, and the close.
struct CardFamily {
    const char* name;
    std::function<uint64_t()> open;
    std::function<int(uint64_t handle, uint32_t count, uint32_t size)> start;
    int refused;
    std::function<void(uint64_t handle)> close;
};

constexpr char pciePath[] = R"(\\?\pci#sim-memory-1)";
constexpr char clCardPath[] = R"(\\?\pci#sim-memory-2)";
constexpr char gigeCardPath[] =
    R"(\\?\pci#ven_10ee&dev_5085&subsys_00011d0f#4&1a2b3c4d&0&0008#{d1c92580-3bc6-435e-b932-608063b9282a})";

const CardFamily cardFamilies[] = {
    {"PCIe",
     [] {
         PCIE_HANDLE handle = 0;
         return PCIE_openDevice(pciePath, &handle) == PCIE_OK ? handle : 0;
     },
     [](uint64_t handle, uint32_t count, uint32_t size) { return PCIE_startStream(handle, size, count); },
     PCIE_E_REQUEST,
     [](uint64_t handle) {
         PCIE_stopStream(handle);
         PCIE_closeDevice(handle);
     }},
    {"CLCard",
     [] {
         CLCardOpenInfo info{};
         std::strcpy(info.devicePath, clCardPath);
         PCIE_CL_HANDLE handle = 0;
         return PCIE_CL_openDevice(&info, &handle) == PCIE_CL_OK ? handle : 0;
     },
     [](uint64_t handle, uint32_t count, uint32_t size) {
         CLCardStreamParam param{size, count};
         return PCIE_CL_startStream(handle, &param, 0);
     },
     PCIE_CL_E_REQUEST,
     [](uint64_t handle) {
         PCIE_CL_stopStream(handle);
         PCIE_CL_closeDevice(handle);
     }},
    {"GigECard",
     [] {
         SGigECardOpenParam param{};
         // A stream is a camera's.
         param.openKind = PCIE_GIGE_OPEN_CAMERA;
         std::strcpy(param.devicePath, gigeCardPath);
         param.cameraAddress = 0xC0A80A32;
         param.cameraPort = 3956;
         PCIE_GIGE_HANDLE handle = 0;
         return PCIE_GIGE_openDevice(&param, &handle) == PCIE_GIGE_OK ? handle : 0;
     },
     [](uint64_t handle, uint32_t count, uint32_t size) {
         const SGigECardStreamConfig config{size, count, 1500};
         return PCIE_GIGE_startStream(handle, &config, 0);
     },
     PCIE_GIGE_E_REQUEST,
     [](uint64_t handle) {
         PCIE_GIGE_stopStream(handle);
         PCIE_GIGE_closeDevice(handle);
     }},
};

/// A filter block of buffers of `bytes` in all, on a filter of its own; the handle, or 0 when the block is refused.
uint64_t filterBlock(uint64_t bytes, uint16_t port)
{
    const uint32_t count = buffersFor(bytes);
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    uint64_t handle = 0;
    if (!bindFilter(mac, port, &handle))
        return 0;
    SFilterInfo info{};
    info.payloadSize = static_cast<uint32_t>(bytes / count);
    info.bufferCount = count;
    info.packetSize = 1500;
    if (setFilterInfo(handle, &info))
        return handle;
    unbindFilter(handle);
    return 0;
}

int probe()
{
    Findings findings;
    // The links of the cards that the parent plugged in stand in its network under the names that this process would
    // give its own.
    findings.check(::unshare(CLONE_NEWNET) == 0, "the probe has a network of its own");
    const SimDriverModule cards({"PCIe", "CLCard", "GigECard"});
    std::string cardDrivers;
    for (const CardFamily& family : cardFamilies)
        cardDrivers += std::string(family.name) + " = " + SimDriverModule::path() + "\n";
    const HostileModule module(cardDrivers);
    findings.check(module.loaded(), "the module is loaded");
    findings.check(cards.plug("PCIe", pciePath) == 0 && cards.plug("CLCard", clCardPath) == 0 &&
                       cards.plug("GigECard", gigeCardPath) == 0,
                   "the cards are plugged in");
    const uint64_t memory = machineMemory();

    // Two cameras that each want three quarters of the memory: the second is refused until the first lets go.
    const uint64_t first = openUsb3Camera();
    const uint64_t second = openUsb3Camera();
    findings.check(first != 0 && second != 0, "both cameras open");
    U3VStreamConfig threeQuarters = usb3Ring(memory / 4 * 3);
    findings.check(U3V_startStream(first, &threeQuarters, 0) == 0, "the first camera's ring is taken");
    findings.check(U3V_startStream(second, &threeQuarters, 0) == -1, "the second camera's ring is refused");
    findings.check(filterBlock(memory / 2, 50001) == 0, "a filter block of half the memory is refused beside it");
    findings.check(U3V_closeDevice(first) == 0, "the first camera closes");
    findings.check(U3V_startStream(second, &threeQuarters, 0) == 0, "its ring is taken once the first ring is gone");

    // A ring built anew gives back what the one that it replaces held, so it may take nearly all of the memory.
    U3VStreamConfig nearlyAll = usb3Ring(memory - 64 * mebibyte);
    findings.check(U3V_stopStream(second) == 0 && U3V_startStream(second, &nearlyAll, 0) == 0,
                   "the ring that replaces it is taken");

    // Beside it, 128 MiB more is refused in every family, but a ring within what is left is taken.
    constexpr uint32_t count = 4;
    constexpr uint32_t size = 32 * mebibyte;
    for (const CardFamily& family : cardFamilies) {
        const uint64_t handle = family.open();
        findings.check(handle != 0 && family.start(handle, count, size) == family.refused,
                       (std::string(family.name) + ": a ring beside it is refused").c_str());
        family.close(handle);
    }
    findings.check(filterBlock(uint64_t{count} * size, 50002) == 0, "a filter block is refused");
    const uint64_t third = openUsb3Camera();
    U3VStreamConfig more = usb3Ring(uint64_t{count} * size);
    findings.check(U3V_startStream(third, &more, 0) == -1, "a third camera's ring is refused");
    U3VStreamConfig small = usb3Ring(8 * mebibyte);
    findings.check(U3V_startStream(third, &small, 0) == 0, "a small ring is taken");
    findings.check(U3V_closeDevice(third) == 0 && U3V_closeDevice(second) == 0, "the cameras close");

    // With the memory free again, the same rings are taken.
    for (const CardFamily& family : cardFamilies) {
        const uint64_t handle = family.open();
        findings.check(family.start(handle, count, size) == 0,
                       (std::string(family.name) + ": the ring is taken in free memory").c_str());
        family.close(handle);
    }
    const uint64_t filter = filterBlock(uint64_t{count} * size, 50003);
    findings.check(filter != 0 && unbindFilter(filter), "the filter block is taken");
    return findings.count;
}

// In a child process, which names the drivers before anything asks for them.
TEST(RingMemory, ARingIsRefusedWhenWithTheRingsOfEveryFamilyItIsMoreThanTheMachinesMemory)
{
    EXPECT_EXIT(std::_Exit(probe()), testing::ExitedWithCode(0), "");
}

} // namespace
