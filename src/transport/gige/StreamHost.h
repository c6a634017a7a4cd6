#pragma once

#include "transport/common/DeviceBase.h"
#include "transport/common/EventPump.h"
#include "transport/gige/CommandChannel.h"
#include "transport/gige/StreamSeam.h"

namespace Korva::KRGenTL {

/// The part of a device that its streams share, and that lives as long as any of them.
class CStreamHost final : public IStreamHost {
public:
    CStreamHost(std::shared_ptr<CCommandChannel> command, std::shared_ptr<DeviceSignals> signals,
                std::string serialNumber);

    std::string serialNumber() const override { return m_serialNumber; }
    std::optional<uint32_t> getRegisterHostOrder(uint32_t address) override { return m_command->getRegister(address); }
    void requestPacketResend(uint16_t channel, uint64_t blockId, uint32_t firstPacketId, uint32_t lastPacketId,
                             bool extendedIds) override;

    void startStreamEvents() override { m_events.start(); }
    void stopStreamEvents() override { m_events.stop(); }
    void pushStreamEvent(const structStreamEventInfo& event) override;

    uint16_t getCmdLocalPort() const override { return m_command->localPort(); }
    uint64_t lastCommandTime() const override { return m_lastCommandTime; }
    void clearLastCommandTime() override { m_lastCommandTime = 0; }

    /// A software trigger was written or reported just now.
    void noteCommandTime();

private:
    const std::shared_ptr<CCommandChannel> m_command;
    const std::shared_ptr<DeviceSignals> m_signals;
    const std::string m_serialNumber;
    std::atomic<uint64_t> m_lastCommandTime = 0;
    TEventPump<structStreamEventInfo> m_events;
};

} // namespace Korva::KRGenTL
