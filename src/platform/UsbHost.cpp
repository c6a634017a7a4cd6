/*
 * Builds the blocking transfer and the batch of transfers on top of newTransfer, which an
 * implementation supplies, and chooses the host that the process uses. usbHost gives the installed
 * host or falls back to the system's; the installed one sits behind a mutex, as one thread may
 * replace it while another asks. Two further functions turn speeds and statuses into text.
 */
#include "platform/UsbHost.h"

#include <condition_variable>
#include <mutex>

namespace Korva::Platform {

std::shared_ptr<UsbHost> systemUsbHost();

namespace {

struct InstalledHost {
    std::mutex mutex;
    std::shared_ptr<UsbHost> host;
};

/// Never destroyed: cameras are still being closed while the process exits.
InstalledHost& installed()
{
    static InstalledHost& host = *new InstalledHost;
    return host;
}

} // namespace

const char* usbSpeedText(UsbSpeed speed)
{
    switch (speed) {
    case UsbSpeed::low: return "Low";
    case UsbSpeed::full: return "Full";
    case UsbSpeed::high: return "High";
    case UsbSpeed::super:
    case UsbSpeed::superPlus: return "Super";
    case UsbSpeed::unknown: break;
    }
    return "";
}

const char* usbStatusText(UsbStatus status)
{
    switch (status) {
    case UsbStatus::completed: return "completed";
    case UsbStatus::timedOut: return "timed out";
    case UsbStatus::cancelled: return "cancelled";
    case UsbStatus::stalled: return "stalled";
    case UsbStatus::noDevice: return "no device";
    case UsbStatus::overflow: return "overflow";
    case UsbStatus::failed: break;
    }
    return "failed";
}

// Must not run on the host's event thread: the completion that it waits for is delivered there.
UsbCompletion UsbDevice::transfer(uint8_t endpoint, std::span<uint8_t> data, std::chrono::milliseconds timeout)
{
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<UsbCompletion> completion;
    };
    const auto wait = std::make_shared<Wait>();
    auto transfer = newTransfer(endpoint, [wait](UsbCompletion completion) {
        const std::lock_guard lock(wait->mutex);
        wait->completion = completion;
        wait->done.notify_all();
    });
    if (!transfer)
        return {UsbStatus::failed, 0};
    switch (transfer->submit(data, timeout)) {
    case UsbSubmit::submitted: break;
    case UsbSubmit::noDevice: return {UsbStatus::noDevice, 0};
    default: return {UsbStatus::failed, 0};
    }
    std::unique_lock lock(wait->mutex);
    // The completion may come before this line; the predicate then finds it stored and does not
    // wait.
    wait->done.wait(lock, [&] { return wait->completion.has_value(); });
    return *wait->completion;
}

std::vector<std::unique_ptr<UsbTransfer>>
UsbDevice::newTransfers(uint8_t endpoint, size_t count, const std::function<void(size_t, UsbCompletion)>& done)
{
    std::vector<std::unique_ptr<UsbTransfer>> transfers;
    for (size_t index = 0; index < count; ++index) {
        auto transfer = newTransfer(endpoint, [done, index](UsbCompletion completion) { done(index, completion); });
        // One failure gives up the batch: the transfers made so far are destroyed with the vector.
        if (!transfer)
            return {};
        transfers.push_back(std::move(transfer));
    }
    return transfers;
}

std::shared_ptr<UsbHost> usbHost()
{
    {
        // The lock ends with this block, so systemUsbHost runs without it.
        const std::lock_guard lock(installed().mutex);
        if (installed().host)
            return installed().host;
    }
    return systemUsbHost();
}

void installUsbHost(std::shared_ptr<UsbHost> host)
{
    const std::lock_guard lock(installed().mutex);
    // The swap leaves the former host in the parameter, which is destroyed after the lock guard,
    // so that host's destructor does not run under the mutex.
    installed().host.swap(host);
}

} // namespace Korva::Platform
