#include "foundation/infra/ThreadRecord.h"
#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/infra/PrintLog.h"
#include "qxsdk/infra/Thread.h"

#include <vector>

namespace Korva::Infra {

namespace {

struct ThreadRow {
    std::string name;
    int id;
    int priority;
    bool timedOut;
};

std::vector<ThreadRow> runningThreads(ThreadManagerInternal& manager)
{
    std::vector<ThreadRow> rows;
    const std::lock_guard lock(manager.mutex);
    for (const ThreadRecord* record : manager.threads)
        rows.push_back({record->currentName(), record->id, record->priority, record->missedDeadline()});
    return rows;
}

void print(const ThreadRow& row)
{
    logInfo("%24s   %8d  %3d  %s\n", row.name.c_str(), row.id, row.priority, row.timedOut ? "Timeout" : "Normal");
}

} // namespace

ThreadManagerInternal& ThreadManagerInternal::instance()
{
    static NeverDestroyed<ThreadManagerInternal> manager;
    return *manager;
}

CThreadManager::CThreadManager() : m_internal(&ThreadManagerInternal::instance()) {}

CThreadManager* CThreadManager::instance()
{
    static CThreadManager facade;
    return &facade;
}

void CThreadManager::registerMainThread()
{
    m_internal->mainThreadId = CThread::getCurrentThreadID();
}

bool CThreadManager::hasThread(int threadId)
{
    CString name;
    return getThreadNameByID(threadId, name);
}

bool CThreadManager::getThreadNameByID(int threadId, CString& name)
{
    for (const ThreadRow& row : runningThreads(*m_internal)) {
        if (row.id == threadId) {
            name = row.name;
            return true;
        }
    }
    return false;
}

bool CThreadManager::getTimeOutThreads(CString& names)
{
    names.clear();
    for (const ThreadRow& row : runningThreads(*m_internal)) {
        if (row.timedOut)
            names += row.name + "(" + std::to_string(row.id) + ")";
    }
    return !names.empty();
}

void CThreadManager::dumpThreads()
{
    const std::vector<ThreadRow> rows = runningThreads(*m_internal);
    logInfo("Threads:\n");
    logInfo("               Name            TID  Prior State\n");
    logInfo("_______________________________________________________\n");
    print({"Main", m_internal->mainThreadId, CThread::priorDefault, false});
    for (const ThreadRow& row : rows)
        print(row);
    logInfo("\n");
}

} // namespace Korva::Infra
