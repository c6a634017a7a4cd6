#include "transport/common/DeviceBase.h"

#include "transport/common/Failure.h"

namespace Korva::KRGenTL {
namespace {

bool attached(int result, DUzEre::CallSite site = {})
{
    return result >= 0 || result == Infra::signalExists ||
           QX_FAIL_AT(site, TLError::AttachFailed, "%s fail, recSlot=%d", site.function, result);
}

bool detached(int result, DUzEre::CallSite site = {})
{
    return result >= 0 || QX_FAIL_AT(site, TLError::DetachFailed, "%s fail", site.function);
}

} // namespace

CDeviceBase::CDeviceBase(const char* versionName, CTLInfo info) : TComponent(versionName), m_info(std::move(info)) {}

std::string CDeviceBase::getName()
{
    return information().value(InfoKey::UserDefinedName);
}

void CDeviceBase::getInformation(CTLInfo& info)
{
    info = information();
}

bool CDeviceBase::setInformation(const CTLInfo& info)
{
    const std::lock_guard lock(m_infoMutex);
    m_info = info;
    return true;
}

CTLInfo CDeviceBase::information() const
{
    const std::lock_guard lock(m_infoMutex);
    return m_info;
}

bool CDeviceBase::attachState(StateProc proc)
{
    return attached(m_signals->state.attach(proc));
}

bool CDeviceBase::detachState(StateProc proc, bool wait)
{
    return detached(m_signals->state.detach(proc, wait));
}

bool CDeviceBase::attachEvent(EventProc proc)
{
    return attached(m_signals->event.attach(proc));
}

bool CDeviceBase::detachEvent(EventProc proc, bool wait)
{
    return detached(m_signals->event.detach(proc, wait));
}

bool CDeviceBase::attachStreamEvent(StreamEventProc proc)
{
    return attached(m_signals->streamEvent.attach(proc));
}

bool CDeviceBase::detachStreamEvent(StreamEventProc proc, bool wait)
{
    return detached(m_signals->streamEvent.detach(proc, wait));
}

} // namespace Korva::KRGenTL
