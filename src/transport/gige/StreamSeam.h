#pragma once

#include "transport/contract/TLStream.h"

#include <memory>
#include <optional>

namespace BQX {
class CSockDgram;
}

/// All that a GigE Vision device and its stream know of each other.
namespace Korva::KRGenTL {

class FilterBinding;

/// What a stream needs of its device. Any thread may call it, also after the device is gone: requests then fail and
/// events go nowhere.
class IStreamHost {
public:
    virtual ~IStreamHost() = default;

    virtual std::string serialNumber() const = 0;

    /// One exchange with the device. A failure has been logged and has set the last error.
    virtual std::optional<uint32_t> getRegisterHostOrder(uint32_t address) = 0;

    /// Sends one PACKETRESEND at once. It waits for no answer, and no exchange in progress holds it back.
    virtual void requestPacketResend(uint16_t channel, uint64_t blockId, uint32_t firstPacketId, uint32_t lastPacketId,
                                     bool extendedIds) = 0;

    /// Empties the stream-event queue and starts the thread "StreamEvent" unless it runs.
    virtual void startStreamEvents() = 0;
    /// Stops and joins "StreamEvent" (it may be the caller), and empties the queue.
    virtual void stopStreamEvents() = 0;
    /// Takes only a leaf lock; a full queue drops the event.
    virtual void pushStreamEvent(const structStreamEventInfo& event) = 0;

    /// The local port of the control channel; 0 when it has none.
    virtual uint16_t getCmdLocalPort() const = 0;
    /// When the last software trigger was written or reported, in CTime microseconds; 0 for none.
    virtual uint64_t lastCommandTime() const = 0;
    virtual void clearLastCommandTime() = 0;
};

/// What a device needs of its stream, beyond the contract.
class IChannelStream : public ITLStream {
public:
    /// Called at each set-up of the channel, before setStreamSocket().
    virtual void setDeviceObject(std::shared_ptr<IStreamHost> host, const TLInterfacePtr& adapter) = 0;

    /// The open socket to receive on, after the packet-size search; the largest datagram in UDP payload bytes; and
    /// the address at which the device is reached, in host byte order. Never called while grabbing.
    virtual void setStreamSocket(std::shared_ptr<BQX::CSockDgram> socket, uint32_t packetSize, uint32_t deviceIp) = 0;

    /// Called after setStreamSocket() where the filter driver serves the adapter.
    virtual void setDriverHandle(std::shared_ptr<FilterBinding> binding) = 0;

    /// The channel is closing: stops a running acquisition, joins its threads and lets go of binding, socket and host.
    /// May be called at any time, and more than once.
    virtual void releaseChannel() = 0;

    /// Whether the device was opened with Monitor access.
    virtual void setMulticastMonitor(bool on) = 0;

    /// One of the device's software-trigger registers is being written.
    virtual void addSoftwareTriggerCount() = 0;

    virtual uint16_t getChannel() const = 0;
    virtual bool isGrabbing() const = 0;
};

} // namespace Korva::KRGenTL
