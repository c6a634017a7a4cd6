/*
 * Marks a thread as running an application callback while a scope lives, and traces entry, exit
 * and elapsed time. Untraced callbacks are marked too, so isActive() does not depend on the log
 * level.
 */
#include "api/common/CallbackSlot.h"

#include "platform/Thread.h"
#include "qxsdk/infra/Time.h"

namespace Korva::GenICam {
namespace {

// A count rather than a flag: when a nested scope ends, 2 falls to 1 and isActive() stays true for
// the outer one.
thread_local unsigned runningCallbacks = 0;

} // namespace

CCallbackScope::CCallbackScope(const char* kind, const char* detail, const char* serialNumber, DUzEre::CallSite site,
                               bool namesProcessor)
    : m_kind(DUzEre::isTraceEnabled() ? kind : nullptr), m_serialNumber(serialNumber), m_site(site)
{
    ++runningCallbacks;
    // The trace level is asked once, at construction, so the destructor logs an Exit line only if
    // m_began was set here.
    if (!m_kind)
        return;
    m_began = Infra::CTime::getCurrentMicroSecond();
    if (namesProcessor) {
        QX_LOG_AT(m_site, DUzEre::priorityTrace,
                  "Enter : Caller %s Callback, %sSerialNumber=[%s], CurrentProcessorNumber=[%d]", m_kind, detail,
                  m_serialNumber, Platform::currentProcessor());
    } else {
        QX_LOG_AT(m_site, DUzEre::priorityTrace, "Enter : Caller %s Callback, %sSerialNumber=[%s]", m_kind, detail,
                  m_serialNumber);
    }
}

CCallbackScope::~CCallbackScope()
{
    --runningCallbacks;
    if (m_kind) {
        QX_LOG_AT(m_site, DUzEre::priorityTrace,
                  "Exit : Caller %s Callback, Elapsed-time=[%" PRIu64 "]us, SerialNumber=[%s]", m_kind,
                  Infra::CTime::getCurrentMicroSecond() - m_began, m_serialNumber);
    }
}

bool CCallbackScope::isActive()
{
    return runningCallbacks != 0;
}

} // namespace Korva::GenICam
