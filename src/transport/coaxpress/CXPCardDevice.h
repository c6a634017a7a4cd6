#pragma once

#include "transport/coaxpress/CXPCardProtocol.h"
#include "transport/coaxpress/CXPDeviceBase.h"

#include <memory>
#include <mutex>

namespace Korva::KRGenTL {

/// One port of a CoaXPress card, and the camera on it when there is one. It runs no thread and reports no state.
class CXPCaptureCardDevice final : public CXPDeviceBase {
public:
    CXPCaptureCardDevice(const CTLInfo& info, TLInterfacePtr parent);
    ~CXPCaptureCardDevice() override;

    using CXPDeviceBase::connect;
    bool connect() override;
    bool disConnect() override;
    bool isConnected(bool strict) override;

    bool attachState(StateProc proc) override;
    bool detachState(StateProc proc, bool wait) override;
    bool attachEvent(EventProc proc) override;
    bool detachEvent(EventProc proc, bool wait) override;
    bool attachStreamEvent(StreamEventProc proc) override;
    bool detachStreamEvent(StreamEventProc proc, bool wait) override;

    bool openStreamChannel(const TLStreamPtr& stream, uint16_t channel) override;
    bool closeStreamChannel(const TLStreamPtr& stream) override;

    CXPCaptureCardProtocol& protocol() { return *m_pCmdProtocol; }
    /// Held by the stream around its camera-feature calls.
    std::mutex& commandMutex() { return m_cmdMutex; }
    std::string portKey() const { return key(); }

private:
    bool hasAccess() const override { return m_bOpened; }
    bool read(uint64_t address, void* buffer, uint32_t length) override;
    bool write(uint64_t address, const void* buffer, uint32_t length) override;
    bool getXMLDescription();
    /// Lets a stream that the device no longer binds go of it.
    static void unbind(const TLStreamPtr& stream);

    const std::unique_ptr<CXPCaptureCardProtocol> m_pCmdProtocol = std::make_unique<CXPCaptureCardProtocol>();
    std::mutex m_cmdMutex;
    TLInterfacePtr m_pInterface;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bOpened{false};
    bool m_bCameraPresent = false;
};

} // namespace Korva::KRGenTL
