#pragma once

#include "qxsdk/infra/Thread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace Korva::KRGenTL {

/// Threads that decode the pieces of one frame side by side, and sleep between frames. One thread at a time calls it.
class DecodeThreads {
public:
    using Job = std::function<bool()>;

    /// What each thread logs as it begins and ends; literals.
    struct LogTexts {
        const char* begin;
        const char* end;
    };

    DecodeThreads(const std::vector<std::string>& names, LogTexts texts);
    ~DecodeThreads();

    /// Gives `jobs` to the threads and does `ownJob`, if any, meanwhile. Returns when all are over: true if all
    /// succeeded.
    bool run(std::deque<Job> jobs, const Job& ownJob = {});

    /// Wakes the threads to end and joins them. Returns how many were still running, each of them waited for; 0 once
    /// they are stopped.
    size_t stop();

private:
    void work();
    void doNextJob(std::unique_lock<std::mutex>& lock);

    const LogTexts m_texts;
    std::mutex m_mutex; ///< never held during a job
    std::condition_variable m_jobsQueued;
    std::condition_variable m_jobsOver;
    std::deque<Job> m_jobs;
    size_t m_unfinished = 0;
    bool m_succeeded = true;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Infra::CThreadLite>> m_threads; ///< last, so that they are joined first
};

} // namespace Korva::KRGenTL
