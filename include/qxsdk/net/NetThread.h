#pragma once

#include "qxsdk/infra/Thread.h"

#include <memory>

namespace BQX {

class CNetHandler;
class Reactor;

/// A thread of the process-wide pool that serves CNetHandler objects. An int result is 0 for success and -1 for
/// failure. The pool may be created and destroyed by any thread but its own.
class QX_API CNetThread : public Korva::Infra::CThread {
public:
    /// Starts `count` threads, but at least 1 and at most 256. Fails when there is a pool. The flag has no effect.
    static int CreateThreadPool(uint32_t count, bool flag = false);
    /// Waits for running callbacks and ends the threads. Their objects are not told, and a later pool ignores them.
    static int DestroyThreadPool();

    /// Counted. Sockets need no start on this system; the last UnInitEnvironment frees the host-name resolver.
    static int InitEnvironment();
    static int UnInitEnvironment();

    ~CNetThread() override;

protected:
    friend class CNetHandler;

    /// Gives the object to the pool's next thread. 0 without a pool, or if that thread is full.
    static int create_new_oid(CNetHandler* handler);
    /// Null if the pool has no such thread. The pointer stays valid for the life of the process.
    static CNetThread* get_by_oid(int id);

    // See CNetHandler. These fail for an id whose object is closed or gone.
    int close_oid(int id);
    int shutdown_oid(int id);
    int reg_sock_oid(int id, int handle, uint32_t mask, int timeout);
    int unreg_sock_oid(int id, int handle, uint32_t mask);
    int set_timer_oid(int id, int period);
    int destroy_timer_oid(int id, int timerId);
    int notify_oid(int sourceId, int destinationId, uint32_t code, void* data);

private:
    explicit CNetThread(uint32_t index);

    void threadProc() override;

    const std::unique_ptr<Reactor> m_reactor;
};

} // namespace BQX
