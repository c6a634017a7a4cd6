/*
 * Requests leave the queue in one of two ways: the thread sends those that were added with a
 * wake-up, and sendWaiting() sends from the caller's own thread. Both swap the filled vector for
 * an empty one, so the lock is free while the host is called. The capacity reserved at the start
 * goes round with the swaps, so no request costs an allocation.
 */
#include "transport/gige/ResendSender.h"

#include "log/Log.h"

namespace Korva::KRGenTL {
namespace {

constexpr size_t maxWaiting = 1000;

} // namespace

ResendSender::ResendSender(const StreamReporter& reporter)
    : m_reporter(reporter), m_thread([this](Infra::CThreadLite&) { packetResendThread(); }, "packetResendThread")
{
    m_waiting.reserve(maxWaiting);
    m_sending.reserve(maxWaiting);
}

bool ResendSender::start()
{
    return !m_thread.isThreadOver() || m_thread.createThread();
}

void ResendSender::stop()
{
    // The flag changes under the lock, so the thread cannot miss it between its test and its
    // sleep. The lock must be free again for the join, since takeWaiting() needs it to return.
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    lock.unlock();
    m_changed.notify_one();
    m_thread.stopAndJoin();
    lock.lock();
    // Lets a later start() run the loop again.
    m_stopping = false;
}

bool ResendSender::add(const ResendRequest& request, bool wake)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting.size() == maxWaiting)
            return false;
        m_waiting.push_back(request);
    }
    if (wake)
        m_changed.notify_one();
    return true;
}

void ResendSender::sendWaiting()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting.empty())
            return;
        m_sending.swap(m_waiting);
    }
    send(m_sending);
    m_sending.clear();
}

void ResendSender::clear()
{
    const std::lock_guard lock(m_mutex);
    m_waiting.clear();
}

void ResendSender::packetResendThread()
{
    QX_LOG_INFO("create packetResendThread begin.");
    std::vector<ResendRequest> requests;
    requests.reserve(maxWaiting);
    while (takeWaiting(requests))
        send(requests);
    QX_LOG_INFO("packetResendThread has been destroyed!");
}

void ResendSender::send(const std::vector<ResendRequest>& requests) const
{
    if (const std::shared_ptr<IStreamHost> host = m_reporter.host()) {
        for (const ResendRequest& request : requests)
            host->requestPacketResend(m_reporter.channel(), request.blockId, request.firstPacketId,
                                      request.lastPacketId, request.extendedIds);
    }
}

bool ResendSender::takeWaiting(std::vector<ResendRequest>& requests)
{
    requests.clear();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
    requests.swap(m_waiting);
    // A stop wins over waiting requests: three that are queued then are swapped out and never
    // sent.
    return !m_stopping;
}

} // namespace Korva::KRGenTL
