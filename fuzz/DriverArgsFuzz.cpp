// Calls the exported functions of the driver clients with the counts and sizes that the input gives, as a program that
// uses them may: each step is a byte that picks the call, then its numbers, little-endian. The driver behind them does
// whatever it is asked. A call refuses what does not fit, or builds only what its numbers describe: nothing is written
// outside a block, and a record that the call writes back holds what it built.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "platform/Driver.h"
#include "qxsdk/driver/gige_filter.h"
#include "qxsdk/driver/pcie.h"
#include "qxsdk/driver/pcie_cl.h"
#include "qxsdk/driver/pcie_gige.h"
#include "qxsdk/driver/u3v_.h"
#include "transport/gige/filter/FilterProtocol.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace Korva;

namespace {

/// A driver whose devices complete every request and answer nothing: each output stays zero, so that a get-buffer
/// request hands over no buffer. Only a filter binding is answered, with a handle, and the block that a filter is
/// handed is kept.
class ObligingDriver final : public Platform::Driver {
public:
    std::vector<std::string> list() override { return {"scripted"}; }
    std::unique_ptr<Platform::Device> open(const std::string&) override { return std::make_unique<Device>(*this); }
    void listen(Listener) override {}
    std::optional<std::string> version() override { return "1.0"; }

    std::vector<uint8_t> filterBlock; ///< as the last hand-over carried it

private:
    class Device final : public Platform::Device {
    public:
        explicit Device(ObligingDriver& owner) : m_driver(owner) {}
        Platform::RequestResult request(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out,
                                        std::chrono::milliseconds) override
        {
            std::ranges::fill(out, uint8_t{0});
            if (code == KRGenTL::Filter::Code::Bind && !out.empty())
                out[0] = 1;
            if (code == KRGenTL::Filter::Code::HandOverBlock)
                m_driver.filterBlock.assign(in.begin(), in.end());
            return Platform::RequestResult::done;
        }
        std::shared_ptr<const void> lentMemory() override { return nullptr; }

    private:
        ObligingDriver& m_driver;
    };
};

/// Stream rings that the client accepts are built in full; those larger than this are not asked for, so that a run
/// stays in memory. Sizes that wrap or pass the client's bounds are asked for whatever they come to.
constexpr uint64_t largestRingAsked = 64 << 20;

/// The USB3 Vision stream's slack per buffer, beyond the payload.
constexpr uint64_t streamSlack = 16384;

struct Opened {
    uint64_t u3v = 0;
    PCIE_HANDLE pcie = 0;
    PCIE_CL_HANDLE clCard = 0;
    PCIE_GIGE_HANDLE gigeCard = 0;
    uint64_t filter = 0;
};

Opened openAll()
{
    Opened opened;
    const U3VOpenParam param{{0, 0}, "scripted"};
    opened.u3v = U3V_openDevice(&param);
    PCIE_openDevice("scripted", &opened.pcie);
    CLCardOpenInfo clInfo{};
    std::strcpy(clInfo.devicePath, "scripted");
    PCIE_CL_openDevice(&clInfo, &opened.clCard);
    SGigECardOpenParam cardParam{};
    cardParam.openKind = PCIE_GIGE_OPEN_CAMERA;
    std::strcpy(cardParam.devicePath, "scripted");
    PCIE_GIGE_openDevice(&cardParam, &opened.gigeCard);
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    bindFilter(mac, 50000, &opened.filter);
    return opened;
}

void closeAll(const Opened& opened)
{
    U3V_closeDevice(opened.u3v);
    PCIE_closeDevice(opened.pcie);
    PCIE_CL_closeDevice(opened.clCard);
    PCIE_GIGE_closeDevice(opened.gigeCard);
    unbindFilter(opened.filter);
}

void u3vMessages(uint64_t handle, ByteReader& in)
{
    const uint32_t count = in.le32();
    const uint32_t size = in.le32();
    U3VMsgConfig config{count, size};
    if (U3V_startMsgEvent(handle, &config) == 0) {
        require(config.bufferCount >= 2 && config.bufferCount >= count);
        require(config.bufferSize % 1024 == 0 && config.bufferSize >= uint64_t{size} + 1024);
        U3VMsgStats statistics{};
        require(U3V_getMsgEventStatistics(handle, &statistics) == 0);
        U3V_stopMsgEvent(handle);
    } else {
        require(config.bufferCount == count && config.bufferSize == size);
    }
}

void u3vStream(uint64_t handle, ByteReader& in)
{
    U3VStreamConfig config{};
    config.bufferCount = in.le32();
    config.payloadTransferSize = in.le32();
    config.payloadTransferCount = in.le32();
    config.finalTransfer1Size = in.le32();
    config.finalTransfer2Size = in.le32();
    config.extraSize = in.le32();
    config.grabModel = in.u8();
    const uint64_t payload = uint64_t{config.payloadTransferSize} * config.payloadTransferCount +
                             config.finalTransfer1Size + config.finalTransfer2Size;
    const uint64_t entries = uint64_t{config.bufferCount} + 4;
    if (payload + streamSlack <= UINT32_MAX && config.bufferCount <= 200 &&
        entries * (payload + streamSlack) > largestRingAsked)
        return;
    if (U3V_startStream(handle, &config, in.u8()) == 0) {
        require(config.bufferCount != 0 && config.bufferCount <= 200 && payload + streamSlack <= UINT32_MAX);
        U3VStreamStats statistics{};
        require(U3V_getStreamStatistics(handle, &statistics) == 0);
        U3VBufferRecord* record = nullptr;
        U3V_getBuffer(handle, &record, 0);
        U3V_stopStream(handle);
    }
}

void u3vControl(uint64_t handle, ByteReader& in)
{
    // The caller's buffer is as large as any request may be; a length beyond it must be refused before it is used.
    std::array<uint8_t, 1036> data{};
    U3VControlBuffer buffer{in.le32(), 0, data.data()};
    const uint32_t asked = buffer.length;
    const int sent = U3V_controlSendData(handle, &buffer);
    require(sent != 0 || asked <= 1024);
    const int sentAsync = U3V_controlSendDataAsync(handle, &buffer);
    require(sentAsync != 0 || asked <= 1024);
    const int received = U3V_controlRecvData(handle, &buffer);
    require(received != 0 || (asked <= 1036 && buffer.length <= asked));
}

void pcieStream(PCIE_HANDLE handle, ByteReader& in)
{
    const uint32_t size = in.le32();
    const uint32_t count = in.le32();
    if (PCIE_startStream(handle, size, count) == PCIE_OK) {
        require(size != 0 && count != 0 && count <= 4096);
        PCIE_stopStream(handle);
    }
}

void clCardStream(PCIE_CL_HANDLE handle, ByteReader& in)
{
    CLCardStreamParam stream{in.le32(), in.le32()};
    const CLCardStreamParam asked = stream;
    if (PCIE_CL_startStream(handle, &stream, 0) == PCIE_CL_OK) {
        require(stream.bufferSize == asked.bufferSize && stream.bufferCount != 0 && stream.bufferCount <= 32);
        PCIE_CL_stopStream(handle);
    }
    CLCardEventParam events{};
    events.bufferSize = in.le32();
    events.bufferCount = in.le32();
    if (PCIE_CL_openEvent(handle, &events) == PCIE_CL_OK) {
        require(events.bufferSize <= 1024 && events.bufferCount >= 2 && events.bufferCount <= 582);
        PCIE_CL_closeEvent(handle);
    }
}

void gigeCardStream(PCIE_GIGE_HANDLE handle, ByteReader& in)
{
    const SGigECardStreamConfig config{in.le32(), in.le32(), in.le32()};
    if (PCIE_GIGE_startStream(handle, &config, 0) == PCIE_GIGE_OK) {
        require(config.frameSize != 0 && config.bufferCount != 0 && config.bufferCount <= 4096);
        PCIE_GIGE_stopStream(handle);
    }
}

void gigeCardRequests(PCIE_GIGE_HANDLE handle, ByteReader& in)
{
    // Records as large as their types, so that a read beyond one is seen.
    const auto force = std::make_unique<SGigECardForceIpRequest>();
    force->length = in.le32();
    std::array<uint8_t, 64> answer{};
    const uint32_t answerSize = in.le32() % (answer.size() + 1);
    const uint8_t nulls = in.u8();
    const int32_t forced =
        PCIE_GIGE_froceCameraIp(handle, force.get(), answer.data(), (nulls & 1) != 0 ? nullptr : &answerSize);
    require(forced != PCIE_GIGE_OK || (force->length != 0 && force->length <= sizeof *force && (nulls & 1) == 0));

    const auto udp = std::make_unique<SGigECardUdpRequest>();
    udp->length = in.le32();
    udp->cardPort = in.le16();
    udp->cameraPort = in.le16();
    uint16_t received = 0;
    const int32_t negotiated = PCIE_GIGE_negotiatePacketSize(handle, udp.get(), (nulls & 2) != 0 ? nullptr : &received);
    require(negotiated != PCIE_GIGE_OK ||
            (udp->length <= 982 && udp->cardPort != 0 && udp->cameraPort != 0 && (nulls & 2) == 0));
}

void filterBuffers(uint64_t handle, ObligingDriver& driver, ByteReader& in)
{
    SFilterInfo info{};
    info.payloadSize = in.le32();
    info.bufferCount = in.le32();
    info.packetSize = in.le32();
    using namespace KRGenTL::Filter;
    const uint64_t blockSize = blockSizeFor(info.bufferCount);
    const uint64_t bufferSize = uint64_t{info.payloadSize} + bufferSurplus;
    if (info.bufferCount != 0 && blockSize <= UINT16_MAX && bufferSize <= UINT32_MAX &&
        info.bufferCount * bufferSize > largestRingAsked)
        return;
    driver.filterBlock.clear();
    if (setFilterInfo(handle, &info)) {
        require(info.bufferCount != 0 && blockSize <= UINT16_MAX && bufferSize <= UINT32_MAX);
        require(driver.filterBlock.size() == blockSize);
        // Each buffer that the block names is of the size that the payload asks for.
        for (uint32_t index = 0; index < info.bufferCount; ++index) {
            BufferRecord record{};
            std::memcpy(&record, driver.filterBlock.data() + blockSizeFor(index), sizeof record);
            require(record.address != 0 && record.size == bufferSize);
        }
    }
    // Counts that are only compared with.
    setSingleResendMaxPacketNum(handle, in.le32());
    setMaxLostPacketNum(handle, in.le32());
    setResendRequestRetryByPacket(handle, in.le32());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    constexpr Platform::DriverFamily families[] = {Platform::DriverFamily::usb3Vision, Platform::DriverFamily::pcie,
                                                   Platform::DriverFamily::clCard, Platform::DriverFamily::gigeCard,
                                                   Platform::DriverFamily::gigeFilter};
    const auto driver = std::make_shared<ObligingDriver>();
    for (const auto family : families)
        Platform::installDriver(family, driver);
    const Opened opened = openAll();
    ByteReader in(data, size);
    while (in.remaining() > 0) {
        switch (in.u8() % 8) {
        case 0: u3vMessages(opened.u3v, in); break;
        case 1: u3vStream(opened.u3v, in); break;
        case 2: u3vControl(opened.u3v, in); break;
        case 3: pcieStream(opened.pcie, in); break;
        case 4: clCardStream(opened.clCard, in); break;
        case 5: gigeCardStream(opened.gigeCard, in); break;
        case 6: gigeCardRequests(opened.gigeCard, in); break;
        default: filterBuffers(opened.filter, *driver, in); break;
        }
    }
    closeAll(opened);
    for (const auto family : families)
        Platform::installDriver(family, nullptr);
    return 0;
}
