#pragma once

#include "qxsdk/infra/Thread.h"
#include "transport/gev/Reassembler.h"
#include "transport/gige/StreamReporter.h"

#include <condition_variable>
#include <vector>

namespace Korva::KRGenTL {

/// The thread "packetResendThread" and its queue: it sends resend requests, so that reception never waits for a send.
/// Its lock is a leaf.
class ResendSender {
public:
    explicit ResendSender(const StreamReporter& reporter);
    ~ResendSender() { stop(); }

    /// Starts the thread unless it runs.
    bool start();
    void stop();

    /// False, dropping the request, when the queue is full.
    bool add(const ResendRequest& request);
    void clear();

private:
    void packetResendThread();
    bool takeWaiting(std::vector<ResendRequest>& requests);

    const StreamReporter& m_reporter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ResendRequest> m_waiting;
    bool m_stopping = false;
    Infra::CThreadLite m_thread;
};

} // namespace Korva::KRGenTL
