#include "transport/gev/decoder/DecodeThreads.h"

#include "log/Log.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

/// An exception must not end a thread, or leave the others writing to a frame that has been given up.
bool attempt(const DecodeThreads::Job& job)
{
    try {
        return job();
    } catch (const std::exception& error) {
        QX_LOG_ERROR("decode failed, [%s]", error.what());
        return false;
    }
}

} // namespace

DecodeThreads::DecodeThreads(const std::vector<std::string>& names, LogTexts texts) : m_texts(texts)
{
    // Once one of them runs, an exception would leave it waiting for a destructor that is not called.
    for (const std::string& name : names)
        m_threads.push_back(
            std::make_unique<Infra::CThreadLite>([this](Infra::CThreadLite&) { work(); }, name.c_str()));
    std::erase_if(m_threads, [](const auto& thread) { return !thread->createThread(); });
}

DecodeThreads::~DecodeThreads()
{
    stop();
}

size_t DecodeThreads::stop()
{
    // Counted before they are woken, since one may end at once.
    const size_t running = std::ranges::count_if(m_threads, [](const auto& thread) { return !thread->isThreadOver(); });
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobsQueued.notify_all();
    }
    for (const auto& thread : m_threads)
        thread->stopAndJoin();
    return running;
}

bool DecodeThreads::run(std::deque<Job> jobs, const Job& ownJob)
{
    std::unique_lock lock(m_mutex);
    m_jobs.swap(jobs);
    m_unfinished = m_jobs.size();
    m_succeeded = true;
    lock.unlock();
    m_jobsQueued.notify_all();

    const bool ownSucceeded = !ownJob || attempt(ownJob);

    lock.lock();
    while (m_threads.empty() && !m_jobs.empty())
        doNextJob(lock);
    m_jobsOver.wait(lock, [this] { return m_unfinished == 0; });
    return ownSucceeded && m_succeeded;
}

void DecodeThreads::work()
{
    QX_LOG_INFO("%s", m_texts.begin);
    for (std::unique_lock lock(m_mutex);; doNextJob(lock)) {
        m_jobsQueued.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            break;
    }
    QX_LOG_INFO("%s", m_texts.end);
}

void DecodeThreads::doNextJob(std::unique_lock<std::mutex>& lock)
{
    const Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    const bool succeeded = attempt(job);
    lock.lock();
    m_succeeded = m_succeeded && succeeded;
    if (--m_unfinished == 0)
        m_jobsOver.notify_one();
}

} // namespace Korva::KRGenTL
