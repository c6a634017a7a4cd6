#pragma once

#include "qxsdk/infra/Thread.h"
#include "transport/gev/Reassembler.h"
#include "transport/gige/StreamReporter.h"

#include <condition_variable>
#include <vector>

namespace Korva::KRGenTL {

/// The thread "packetResendThread" and its queue: it sends the resend requests of threads that cannot wait for a send.
/// Reception queues its own quietly and sends them as soon as it lets go of its lock, since a frame is given up once
/// the next one is complete, and a wake-up can take longer than a small frame. Its lock is a leaf.
class ResendSender {
public:
    explicit ResendSender(const StreamReporter& reporter);
    ~ResendSender() { stop(); }

    /// Starts the thread unless it runs.
    bool start();
    void stop();

    /// False, dropping the request, when the queue is full. Unless `wake`, the caller will sendWaiting().
    bool add(const ResendRequest& request, bool wake = true);
    /// Sends what waits, in the calling thread. One thread at a time.
    void sendWaiting();
    void clear();

private:
    void packetResendThread();
    bool takeWaiting(std::vector<ResendRequest>& requests);
    void send(const std::vector<ResendRequest>& requests) const;

    const StreamReporter& m_reporter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ResendRequest> m_waiting;
    std::vector<ResendRequest> m_sending; ///< the caller's of sendWaiting()
    bool m_stopping = false;
    Infra::CThreadLite m_thread;
};

} // namespace Korva::KRGenTL
