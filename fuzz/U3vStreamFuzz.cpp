// Plays the input as what a USB3 Vision camera's stream endpoint delivers: the first bytes set the geometry of the
// transfers, and each transfer that completes takes from the rest a byte with its status, two with its length and then
// its bytes. Whatever the camera sends, each filled buffer's record points within the buffer, and the stream runs dry
// and stops.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "qxsdk/driver/u3v_.h"
#include "transport/usb3/driver/StreamEngine.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

using namespace Korva;
using namespace Korva::KRGenTL;
using namespace Korva::Platform;

namespace {

class ScriptedTransfer;

/// The submissions under way, in their order; the pump completes them one at a time, outside the engine's lock.
struct Endpoint {
    std::mutex mutex;
    std::deque<ScriptedTransfer*> submitted;
};

class ScriptedTransfer final : public UsbTransfer {
public:
    ScriptedTransfer(Endpoint& endpoint, Done done) : m_endpoint(endpoint), m_done(std::move(done)) {}
    ~ScriptedTransfer() override
    {
        const std::lock_guard lock(m_endpoint.mutex);
        std::erase(m_endpoint.submitted, this);
    }

    UsbSubmit submit(std::span<uint8_t> data, std::chrono::milliseconds) override
    {
        const std::lock_guard lock(m_endpoint.mutex);
        if (std::ranges::find(m_endpoint.submitted, this) != m_endpoint.submitted.end())
            return UsbSubmit::busy;
        m_data = data;
        m_cancelled = false;
        m_endpoint.submitted.push_back(this);
        return UsbSubmit::submitted;
    }
    void cancel() override
    {
        const std::lock_guard lock(m_endpoint.mutex);
        m_cancelled = true;
    }

    /// Completes the submission from the script.
    void complete(ByteReader& script)
    {
        if (m_cancelled || script.remaining() < 3) {
            m_done({m_cancelled ? UsbStatus::cancelled : UsbStatus::timedOut, 0});
            return;
        }
        constexpr UsbStatus statuses[] = {UsbStatus::completed, UsbStatus::completed, UsbStatus::completed,
                                          UsbStatus::overflow,  UsbStatus::stalled,   UsbStatus::failed,
                                          UsbStatus::timedOut,  UsbStatus::noDevice};
        const UsbStatus status = statuses[script.u8() % std::size(statuses)];
        const size_t claimed = script.le16();
        const Bytes bytes = script.bytes(std::min({claimed, m_data.size(), script.remaining()}));
        std::ranges::copy(bytes, m_data.begin());
        m_done({status, bytes.size()});
    }

private:
    Endpoint& m_endpoint;
    Done m_done;
    std::span<uint8_t> m_data;
    bool m_cancelled = false;
};

class ScriptedDevice final : public UsbDevice {
public:
    bool claimInterface(uint8_t) override { return true; }
    void releaseInterface(uint8_t) override {}
    bool clearHalt(uint8_t) override { return true; }
    bool reset() override { return false; }
    std::optional<std::vector<uint8_t>> stringDescriptor(uint8_t, uint16_t) override { return std::nullopt; }
    std::unique_ptr<UsbTransfer> newTransfer(uint8_t, UsbTransfer::Done done) override
    {
        return std::make_unique<ScriptedTransfer>(endpoint, std::move(done));
    }

    /// Completes the oldest submission; false when none is under way.
    bool pump(ByteReader& script)
    {
        ScriptedTransfer* oldest = nullptr;
        {
            const std::lock_guard lock(endpoint.mutex);
            if (endpoint.submitted.empty())
                return false;
            oldest = endpoint.submitted.front();
            endpoint.submitted.pop_front();
        }
        oldest->complete(script);
        return true;
    }

    Endpoint endpoint;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
    if (size < 4)
        return 0;
    ByteReader script(data, size);
    U3vDriver::StreamStart setup{};
    setup.transferSize = 1024 * (1 + script.u8() % 3);
    setup.transferCount = script.u8() % 4;
    setup.finalTransfer1 = 1024 * (script.u8() % 2);
    setup.finalTransfer2 = 4 * (script.u8() % 200);
    const uint64_t payload =
        uint64_t{setup.transferSize} * setup.transferCount + setup.finalTransfer1 + setup.finalTransfer2;
    const size_t bufferSize = U3vDriver::Layout::bufferSize(payload);
    std::vector<std::vector<uint8_t>> buffers(2, std::vector<uint8_t>(bufferSize));
    std::vector<uint64_t> addresses;
    for (auto& buffer : buffers) {
        addresses.push_back(reinterpret_cast<uintptr_t>(buffer.data()));
        setup.buffers.push_back(buffer.data());
    }

    ScriptedDevice device;
    const auto pool = std::make_shared<CFramePool>();
    for (const uint64_t address : addresses)
        pool->free.push_back(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)));
    CStreamEngine engine(device, 0x81, pool);
    // What a fetch takes from the pool, and a release gives back to it.
    const auto next = [&](uint64_t& address) {
        const std::lock_guard lock(pool->mutex);
        if (pool->filled.empty())
            return false;
        address = reinterpret_cast<uintptr_t>(pool->filled.front());
        pool->filled.pop_front();
        return true;
    };
    const auto queue = [&](uint64_t address) {
        const std::lock_guard lock(pool->mutex);
        pool->free.push_back(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)));
        pool->touched();
    };
    if (engine.start(setup) != RequestResult::done)
        return 0;
    // Each completion takes three bytes or more, and once the script is spent each times out, after which no frame
    // begins for a while: the transfers run dry.
    uint32_t fetched = 0;
    while (device.pump(script)) {
        // A wait, even one that has passed, costs far more than a look at the counters.
        const CStreamEngine::Counters counters = engine.counters();
        uint64_t address = 0;
        while (counters.delivered + counters.incomplete > fetched && next(address)) {
            ++fetched;
            const auto found = std::ranges::find(addresses, address);
            require(found != addresses.end());
            U3VBufferRecord record;
            std::memcpy(&record, buffers[size_t(found - addresses.begin())].data(), sizeof record);
            for (const auto& [offset, length] : {std::pair{record.leaderOffset, record.leaderSize},
                                                 {record.payloadOffset, record.payloadSize},
                                                 {record.trailerOffset, record.trailerSize}})
                require(uint64_t{offset} + length <= bufferSize);
            queue(address);
        }
    }
    engine.stop();
    return 0;
}
