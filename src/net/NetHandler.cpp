#include "qxsdk/net/NetHandler.h"

#include "qxsdk/net/NetThread.h"

#include <atomic>
#include <mutex>

namespace BQX {

struct CNetHandler::Internal {
    std::mutex makingId;
    std::atomic<int> id = 0;
    std::atomic<int> defaultReceiver = 0;
};

CNetHandler::CNetHandler() : m_internal(std::make_unique<Internal>()) {}

CNetHandler::~CNetHandler()
{
    Shutdown();
}

int CNetHandler::handle_input(int)
{
    return -1;
}

int CNetHandler::handle_output(int)
{
    return -1;
}

int CNetHandler::handle_exception(int)
{
    return -1;
}

int CNetHandler::handle_input_timeout(int)
{
    return -1;
}

int CNetHandler::handle_output_timeout(int)
{
    return -1;
}

int CNetHandler::handle_exception_timeout(int)
{
    return -1;
}

int CNetHandler::handle_timeout(int)
{
    return -1;
}

int CNetHandler::handle_message(int, uint32_t, void*)
{
    return -1;
}

int CNetHandler::handle_close()
{
    return -1;
}

int CNetHandler::GetOID() const
{
    return m_internal->id;
}

int CNetHandler::ensureId()
{
    const std::lock_guard lock(m_internal->makingId);
    if (m_internal->id == 0) {
        m_internal->id = CNetThread::create_new_oid(this);
    }
    return m_internal->id;
}

int CNetHandler::RegisterSock(const CSock& sock, uint32_t mask, int timeout)
{
    const int id = ensureId();
    if (!sock.IsValid() || mask == 0)
        return -1;
    CNetThread* const thread = CNetThread::get_by_oid(id);
    return thread ? thread->reg_sock_oid(id, sock.GetHandle(), mask, timeout) : 0;
}

int CNetHandler::UnregisterSock(const CSock& sock, uint32_t mask)
{
    if (!sock.IsValid() || mask == 0)
        return -1;
    CNetThread* const thread = CNetThread::get_by_oid(GetOID());
    return thread ? thread->unreg_sock_oid(GetOID(), sock.GetHandle(), mask) : 0;
}

int CNetHandler::RemoveSock(const CSock& sock)
{
    return UnregisterSock(sock, ALL_MASK);
}

int CNetHandler::SetTimer(int period)
{
    const int id = ensureId();
    CNetThread* const thread = CNetThread::get_by_oid(id);
    return thread ? thread->set_timer_oid(id, period) : 0;
}

int CNetHandler::DestroyTimer(int timerId)
{
    CNetThread* const thread = CNetThread::get_by_oid(GetOID());
    return thread ? thread->destroy_timer_oid(GetOID(), timerId) : -1;
}

int CNetHandler::Notify(int destinationId, uint32_t code, void* data)
{
    const int id = ensureId();
    CNetThread* const thread = CNetThread::get_by_oid(destinationId);
    return thread ? thread->notify_oid(id, destinationId, code, data) : -1;
}

int CNetHandler::Notify(uint32_t code, void* data)
{
    return Notify(m_internal->defaultReceiver, code, data);
}

void CNetHandler::SetDefaultRecver(int id)
{
    m_internal->defaultReceiver = id;
}

int CNetHandler::Close()
{
    CNetThread* const thread = CNetThread::get_by_oid(GetOID());
    return thread ? thread->close_oid(GetOID()) : -1;
}

void CNetHandler::Shutdown()
{
    CNetThread* const thread = CNetThread::get_by_oid(GetOID());
    if (thread)
        thread->shutdown_oid(GetOID());
}

} // namespace BQX
