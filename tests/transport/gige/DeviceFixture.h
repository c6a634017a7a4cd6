#pragma once

#include "qxsdk/infra/Error.h"
#include "sim/Rig.h"
#include "support/Collected.h"
#include "support/Environment.h"
#include "transport/common/Component.h"
#include "transport/contract/TLDevice.h"
#include "transport/gige/StreamSeam.h"

#include <gtest/gtest.h>

#include <mutex>

namespace Korva::KRGenTL {

/// Throws, with the last error, unless the step has succeeded.
void require(bool succeeded, const std::string& step);

/// Of the host's adapter.
std::string macOf(const Sim::Link& link);

// The stack's objects, made through its factories as the core makes them. A failure throws.

TLInterfacePtr adapterOn(const Sim::Link& link);

/// The devices of a discovery that found at least `count`; it is repeated, because a busy machine can miss its 50 ms.
std::vector<CTLInfo> discover(const TLInterfacePtr& adapter, size_t count = 1);

void useUnicast(const TLInterfacePtr& adapter, const std::string& address);

TLDevicePtr makeDevice(const CTLInfo& info, const TLInterfacePtr& adapter);

/// The first device that a broadcast on the link finds.
TLDevicePtr deviceOn(const Sim::Link& link);

/// Connects and downloads the description.
void open(const TLDevicePtr& device, uint32_t permission = accessPermissionControl);

TLDevicePtr openedOn(const Sim::Link& link, uint32_t permission = accessPermissionControl);

CTLInfo infoOf(const TLDevicePtr& device);

// Registers in host byte order.
bool writeRegister(const TLDevicePtr& device, uint32_t address, uint32_t value);
std::optional<uint32_t> readRegister(const TLDevicePtr& device, uint32_t address);

/// The calling thread's last error, as "0x<code> <text>".
std::string lastError();

/// Has the camera treat the commands of one code and address specially.
void replyTo(Sim::Camera& camera, uint16_t code, uint32_t address, Sim::Reply reply);

/// Receives nothing, and shows what its device hands to a stream.
struct IdleStream final : TComponent<IChannelStream> {
    IdleStream() : TComponent("IdleStream") {}

    void setDeviceObject(std::shared_ptr<IStreamHost> newHost, const TLInterfacePtr&) override { host = newHost; }
    void setStreamSocket(std::shared_ptr<BQX::CSockDgram> newSocket, uint32_t size, uint32_t) override
    {
        socket = newSocket;
        packetSize = size;
    }
    void setDriverHandle(std::shared_ptr<FilterBinding>) override {}
    void releaseChannel() override
    {
        host.reset();
        socket.reset();
    }
    void setMulticastMonitor(bool on) override { monitor = on; }
    void addSoftwareTriggerCount() override { ++triggers; }
    uint16_t getChannel() const override { return 0; }
    bool isGrabbing() const override { return grabbing; }

    std::shared_ptr<IStreamHost> host;
    std::shared_ptr<BQX::CSockDgram> socket;
    uint32_t packetSize = 0;
    bool monitor = false;
    bool grabbing = false;
    int triggers = 0;
};

using IdleStreamPtr = Component::TComPtr<IdleStream>;

/// Opens channel 0 for a new idle stream.
IdleStreamPtr idleStreamOf(const TLDevicePtr& device);

} // namespace Korva::KRGenTL
