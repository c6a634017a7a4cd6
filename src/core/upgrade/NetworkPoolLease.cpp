#include "core/upgrade/NetworkPoolLease.h"

#include "qxsdk/net/NetThread.h"

#include <mutex>
#include <utility>

namespace Korva::GenICam {

namespace {

constexpr uint32_t PoolThreads = 4;

constinit std::mutex leaseMutex;
unsigned leaseCount = 0;
bool ownsPool = false;

} // namespace

CNetworkPoolLease::CNetworkPoolLease()
{
    const std::lock_guard lock(leaseMutex);
    ++leaseCount;
    if (BQX::CNetThread::CreateThreadPool(PoolThreads) == 0)
        ownsPool = true;
}

CNetworkPoolLease::~CNetworkPoolLease()
{
    const std::lock_guard lock(leaseMutex);
    if (--leaseCount == 0 && std::exchange(ownsPool, false))
        BQX::CNetThread::DestroyThreadPool();
}

} // namespace Korva::GenICam
