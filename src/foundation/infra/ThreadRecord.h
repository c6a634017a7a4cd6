#pragma once

#include "platform/Process.h"
#include "platform/Thread.h"
#include "qxsdk/infra/Time.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace Korva::Infra {

/// The state of a CThread. Its running thread shares it, and so outlives a body that destroys its own object.
struct ThreadRecord {
    ThreadRecord(int priorityValue, int policyValue, int stackBytes)
        : priority(priorityValue), policy(policyValue), stackSize(stackBytes)
    {}

    std::string currentName() const
    {
        const std::lock_guard lock(mutex);
        return name;
    }

    bool missedDeadline() const
    {
        const uint64_t due = deadline;
        return due != 0 && due < CTime::getCurrentMilliSecond();
    }

    const int priority;
    const int policy;
    const int stackSize;
    std::atomic<uint64_t> deadline = 0; ///< On CTime's millisecond clock; 0 for none.
    Platform::ProcessMark process;

    mutable std::mutex mutex; ///< Guards all below; the atomics may be read without it.
    std::condition_variable changed;
    std::atomic<bool> loop = false;
    std::atomic<int> id = -1;
    bool running = false; ///< From createThread until the body has returned.
    bool destroyed = false;
    uint64_t starts = 0;
    char name[32] = {};
    Platform::Thread thread;
};

/// The records of the threads whose body is running, newest first. Its mutex is taken before a record's.
class ThreadManagerInternal {
public:
    static ThreadManagerInternal& instance();

    std::mutex mutex;
    std::list<const ThreadRecord*> threads;
    std::atomic<int> mainThreadId = -1;
};

} // namespace Korva::Infra
