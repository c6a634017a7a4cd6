#include "transport/common/Worker.h"

#include "qxsdk/infra/Thread.h"

#include <algorithm>

namespace Korva::KRGenTL {

struct CWorker::Run {
    Run(const char* name, Body runBody)
        : body(std::move(runBody)), thread([this](Infra::CThreadLite&) { execute(); }, name)
    {}

    /// Works on locals, because the body may destroy this object.
    void execute()
    {
        const Body ownBody = std::move(body);
        ownBody(stop.get_token());
    }

    bool isRunning() const { return !stop.stop_requested() && !thread.isThreadOver(); }
    bool isCaller() const { return thread.getThreadID() == Infra::CThread::getCurrentThreadID(); }

    Body body;
    std::stop_source stop;
    Infra::CThreadLite thread;
};

CWorker::~CWorker()
{
    stop();
}

CWorker::Start CWorker::start(Body body)
{
    const std::lock_guard lock(m_mutex);
    if (std::ranges::any_of(m_runs, &Run::isRunning))
        return Start::alreadyRunning;
    m_runs.push_back(std::make_shared<Run>(m_name, std::move(body)));
    return m_runs.back()->thread.createThread() ? Start::started : Start::failed;
}

bool CWorker::stop()
{
    std::unique_lock lock(m_mutex);
    const bool wasRunning = std::ranges::any_of(m_runs, &Run::isRunning);
    const auto runs = m_runs;
    for (const auto& run : runs)
        run->stop.request_stop();
    lock.unlock();

    for (const auto& run : runs)
        run->thread.stopAndJoin();

    // A run let go is dropped here, on its own thread, and so the thread is detached rather than left unjoined.
    const bool letsGo = m_selfStop == SelfStop::letGo;
    lock.lock();
    std::erase_if(m_runs, [&](const auto& run) { return run->thread.isThreadOver() || (letsGo && run->isCaller()); });
    lock.unlock();
    return wasRunning;
}

bool CWorker::isRunning() const
{
    const std::lock_guard lock(m_mutex);
    return std::ranges::any_of(m_runs, &Run::isRunning);
}

} // namespace Korva::KRGenTL
