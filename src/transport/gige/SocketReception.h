#pragma once

#include "platform/BatchReceiver.h"
#include "platform/Wait.h"
#include "transport/gige/ReadingTurns.h"
#include "transport/gige/Reception.h"
#include "transport/gige/ResendSender.h"

namespace Korva::KRGenTL {

class CGevFrameBuffer;

/// Reception on the stream channel's own socket. "packetRecvThread" reassembles and sends its own resend requests,
/// "packetMonitorThread" asks again after a silence and "packetResendThread" sends what it asks for. They run from the
/// first start() until the socket is taken away, and sleep while no packet comes. A fetch that waits reads the socket
/// itself meanwhile, in the place of "packetRecvThread" (see ReadingTurns).
///
/// Lock order: the reading turn, the ring lock, then the resend sender's or the reporter's.
class SocketReception final : public Reception, private Reassembler::Listener {
public:
    explicit SocketReception(StreamReporter& reporter);
    ~SocketReception() override;

    /// Ends the threads, which use the old socket. `socket` may be null. Not during start(), and not while started.
    void setSocket(std::shared_ptr<BQX::CSockDgram> socket, uint32_t deviceIp);

    bool start(const Settings& settings) override;
    void stop() override;
    bool queueBuffer(const TLFrameBufferPtr& frame, size_t capacity) override;
    void dropBuffers() override;
    bool getNextBuffer(TLFrameBufferPtr& frame, std::chrono::milliseconds timeout) override;
    bool clearFrameBuffer() override;
    bool setLimit(Limit limit, uint32_t value) override;
    std::optional<Statistics> statistics() override;
    bool resetStatistics() override;

private:
    class Reader;

    void openReader();
    void openReturnPath();
    bool startThreads();
    void stopThreads();

    void packetRecvThread();
    size_t reassemble(std::span<const Platform::BatchReceiver::Run> batch);
    template <class Ended>
    void readWhileWaiting(std::unique_lock<std::mutex>& lock, Platform::Deadline deadline, const Ended& ended);
    void packetMonitorThread();

    Reassembler::Room makeRoom(BlockBuffer& buffer, uint32_t packetId, size_t offset, size_t length) override;
    void blockComplete(const Reassembler::CompleteBlock& block) override;
    void blockDropped(const DroppedBlock& block) override { m_reporter.frameDropped(block); }
    bool requestResend(const ResendRequest& request) override;

    CGevFrameBuffer& frameOf(uint32_t bufferId) const;
    void offerBuffer(uint32_t bufferId);

    StreamReporter& m_reporter;
    std::shared_ptr<BQX::CSockDgram> m_socket;
    uint32_t m_deviceIp = 0;

    std::mutex m_ringMutex;           ///< guards all from here to the threads
    std::shared_ptr<Reader> m_reader; ///< a fetch that reads keeps it
    std::condition_variable m_frameReady;
    std::condition_variable m_monitorWake;
    Reassembler m_reassembler{*this};
    std::vector<TLFrameBufferPtr> m_frames; ///< by buffer id; null where the frame has been fetched
    bool m_started = false;
    uint64_t m_stopCount = 0; ///< a fetch ends with its grab, even if the next one has begun before it wakes
    bool m_monitorIdle = false;
    bool m_reassembling = false; ///< the receive thread sends the requests that it raises
    bool m_resendRaised = false;

    ResendSender m_resendSender{m_reporter};
    Infra::CThreadLite m_receiveThread;
    Infra::CThreadLite m_monitorThread;
};

} // namespace Korva::KRGenTL
