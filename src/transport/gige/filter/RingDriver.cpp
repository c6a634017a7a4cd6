#include "transport/gige/filter/RingDriver.h"

#include "log/Log.h"
#include "transport/common/driver/DeviceRequest.h"
#include "transport/gige/filter/RingBinding.h"

#include <cstring>

namespace Korva::KRGenTL::Filter {
namespace {

using Platform::RequestResult;

constexpr VersionText driverVersion{"1.0.0 packet ring"};

template <class Record>
std::optional<Record> recordIn(Bytes in)
{
    Record record;
    if (in.size() < sizeof record)
        return std::nullopt;
    std::memcpy(&record, in.data(), sizeof record);
    return record;
}

template <class Record>
RequestResult answer(MutableBytes out, const Record& record)
{
    if (out.size() < sizeof record)
        return RequestResult::refused;
    std::memcpy(out.data(), &record, sizeof record);
    return RequestResult::done;
}

RequestResult doneIf(bool accepted)
{
    return accepted ? RequestResult::done : RequestResult::refused;
}

/// A VLAN shares its address with the adapter that carries it, and so does a bridge or a bond with its members.
std::vector<Platform::Adapter> adaptersWith(const std::optional<Mac>& mac)
{
    std::vector<Platform::Adapter> adapters = Platform::listAdapters();
    std::erase_if(adapters, [&](const Platform::Adapter& each) { return each.mac != mac || each.addresses.empty(); });
    return adapters;
}

class RingDevice final : public Platform::Device {
public:
    explicit RingDevice(Notify notify) : m_notify(std::move(notify)) {}

    RequestResult request(uint32_t code, Bytes in, MutableBytes out, std::chrono::milliseconds timeout) override
    {
        try {
            switch (code) {
            case Code::ServesAdapter: return doneIf(!adaptersWith(recordIn<Mac>(in)).empty());
            case Code::Version: return answer(out, driverVersion);
            case Code::Bind: return bind(recordIn<BindRequest>(in), out);
            default: return requestOfBinding(code, in, out, timeout);
            }
        } catch (const std::system_error& error) {
            QX_LOG_ERROR("filter driver request 0x%x failed, %s", code, error.what());
            return RequestResult::failed;
        }
    }

    /// The items lie in the client's own block.
    std::shared_ptr<const void> lentMemory() override { return nullptr; }

private:
    RequestResult bind(const std::optional<BindRequest>& wanted, MutableBytes out)
    {
        const std::lock_guard lock(m_mutex);
        if (m_binding || !wanted)
            return RequestResult::refused;
        const std::vector<Platform::Adapter> adapters = adaptersWith(wanted->mac);
        if (adapters.empty())
            return RequestResult::refused;
        m_binding = std::make_unique<RingBinding>(adapters, wanted->port, m_notify);
        return answer(out, uint64_t{m_binding->handle()});
    }

    RequestResult requestOfBinding(uint32_t code, Bytes in, MutableBytes out, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        RingBinding* binding = m_binding.get();
        lock.unlock();
        if (binding == nullptr)
            return RequestResult::refused;

        switch (code) {
        case Code::HandOverBlock: return doneIf(binding->takeBlock(in));
        case Code::DropBlock: return doneIf(binding->dropBlock());
        case Code::Start: return doneIf(binding->start());
        case Code::Stop: return doneIf(binding->stop());
        case Code::ClearFrames: return doneIf(binding->frames().clear());
        case Code::GiveItemBack: return doneIf(binding->frames().giveBack(recordIn<uint64_t>(in).value_or(0)));
        case Code::WaitForItem: return waitForItem(*binding, out, timeout);
        default: return RequestResult::refused;
        }
    }

    static RequestResult waitForItem(RingBinding& binding, MutableBytes out, std::chrono::milliseconds timeout)
    {
        uint64_t address = 0;
        if (out.size() < sizeof address)
            return RequestResult::refused;
        const RequestResult result = binding.waitForItem(timeout, address);
        return result == RequestResult::done ? answer(out, address) : result;
    }

    const Notify m_notify;
    std::mutex m_mutex;
    std::unique_ptr<RingBinding> m_binding; ///< set once
};

class RingDriver final : public Platform::Driver, public std::enable_shared_from_this<RingDriver> {
public:
    std::vector<std::string> list() override
    {
        return Platform::PacketRing::isPermitted() ? std::vector<std::string>{deviceName} : std::vector<std::string>();
    }

    std::unique_ptr<Platform::Device> open(const std::string& name) override
    {
        if (name != deviceName || !Platform::PacketRing::isPermitted())
            return nullptr;
        return std::make_unique<RingDevice>(
            [driver = shared_from_this()](const Notification& notification) { driver->notify(notification); });
    }

    void listen(Listener listener) override
    {
        const std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
    }

    std::optional<std::string> version() override
    {
        return Platform::PacketRing::isPermitted() ? std::optional<std::string>(driverVersion.data()) : std::nullopt;
    }

private:
    void notify(const Notification& notification)
    {
        const std::lock_guard lock(m_mutex);
        if (m_listener)
            m_listener(bytesOf(notification));
    }

    std::mutex m_mutex;
    Listener m_listener;
};

} // namespace

std::shared_ptr<Platform::Driver> makeRingDriver()
{
    return std::make_shared<RingDriver>();
}

} // namespace Korva::KRGenTL::Filter
