#pragma once

#include "qxsdk/net/Sock.h"

#include <memory>

namespace BQX {

/// An object that the reactor (CNetThread) calls when its sockets are ready, its timers are due or a message arrives.
///
/// Its first registration, timer or message gives the object an id and with it one thread of the pool, on which all its
/// callbacks run, one at a time. No lock is held meanwhile: a callback may use every member, and may destroy the
/// object. Any thread may call the members. Once the object is closed, or its pool destroyed, they fail.
class QX_API CNetHandler {
public:
    enum EventMask : uint32_t { READ_MASK = 1, WRITE_MASK = 2, EXCEPT_MASK = 4, ALL_MASK = 7 };

    CNetHandler();
    CNetHandler(const CNetHandler&) = delete;
    CNetHandler& operator=(const CNetHandler&) = delete;
    /// Calls Shutdown.
    virtual ~CNetHandler();

    // A socket callback is repeated for as long as the socket is ready. Its result sets the time-out of its kind of
    // event: above 0 to that many milliseconds, below 0 to none, and 0 keeps it. The time-out then starts again.
    virtual int handle_input(int handle);
    virtual int handle_output(int handle);
    virtual int handle_exception(int handle);
    virtual int handle_input_timeout(int handle);
    virtual int handle_output_timeout(int handle);
    virtual int handle_exception_timeout(int handle);

    /// A result above 0 is the timer's new period, 0 keeps the period, and one below 0 ends the timer.
    virtual int handle_timeout(int timerId);
    virtual int handle_message(int sourceId, uint32_t code, void* data);
    /// The last callback, after Close.
    virtual int handle_close();

    /// 0 while the object has no id.
    int GetOID() const;

protected:
    /// Adds the events of `mask`, with a time-out in milliseconds (0: none). -1 for a closed socket, an empty mask, or
    /// a thread that has 8192 sockets already. Without a pool it does nothing and answers 0.
    int RegisterSock(const CSock& sock, uint32_t mask, int timeout = 0);
    int UnregisterSock(const CSock& sock, uint32_t mask);
    /// Unregisters all events. Call it before closing the socket; it does not wait for a callback that has begun.
    int RemoveSock(const CSock& sock);

    /// The id of a timer with that period in milliseconds; 0 without a pool, -1 on failure.
    int SetTimer(int period);
    int DestroyTimer(int timerId);

    /// Queues a message. `data` stays the caller's, also if the receiver closes first and the message is dropped.
    int Notify(int destinationId, uint32_t code, void* data);
    /// To the default receiver.
    int Notify(uint32_t code, void* data);
    void SetDefaultRecver(int id);

    /// Ends all events; handle_close follows on the object's thread.
    int Close();

    /// Ends all events without handle_close, and waits for a callback that is running, unless that is the caller. A
    /// subclass that another thread may destroy calls it first in its destructor, while its members still exist.
    void Shutdown();

private:
    struct Internal;

    /// Makes the id if there is none.
    QX_LOCAL int ensureId();

    const std::unique_ptr<Internal> m_internal;
};

} // namespace BQX
