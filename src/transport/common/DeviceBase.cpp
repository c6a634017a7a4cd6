/*
 * Implements what a device needs whatever its stack: the information record under a mutex, the
 * callback subscriptions, and register lists run through the single-register calls. The
 * subscribers live in a shared DeviceSignals made by the constructor; if its allocation fails and
 * the device supplied a message for that case, a static set without slots takes its place.
 * CDeviceLogPort presents the same device to the log code as plain memory access and identity.
 */
#include "transport/common/DeviceBase.h"

#include "foundation/memory/AllocationFaults.h"
#include "transport/common/Failure.h"

#include <new>

namespace Korva::KRGenTL {
namespace {

bool attached(int result, DUzEre::CallSite site = {})
{
    // A negative result is a failure, except signalExists: the callback is then attached already,
    // which is what the caller wanted.
    return result >= 0 || result == Infra::signalExists ||
           QX_FAIL_AT(site, TLError::AttachFailed, "%s fail, recSlot=%d", site.function, result);
}

bool detached(int result, DUzEre::CallSite site = {})
{
    return result >= 0 || QX_FAIL_AT(site, TLError::DetachFailed, "%s fail", site.function);
}

/// Subscribers that nobody can join, shared by the devices whose own could not be made. Taking them allocates nothing.
const std::shared_ptr<DeviceSignals>& noSignals()
{
    static DeviceSignals none(0, 0, 0);
    // The aliasing constructor with an empty owner makes a pointer without a control block, so
    // dropping the last copy never deletes the static object.
    static const std::shared_ptr<DeviceSignals> shared(std::shared_ptr<void>(), &none);
    return shared;
}

std::shared_ptr<DeviceSignals> makeSignals(int eventSlots, const char* missing)
{
    try {
        Memory::beforeAllocating(Memory::FallibleAllocation::deviceSignals);
        return std::make_shared<DeviceSignals>(eventSlots);
    } catch (const std::bad_alloc&) {
        // Without a message there is no fallback: the exception leaves through the constructor's
        // initializer list, and no device comes into being.
        if (missing == nullptr)
            throw;
        QX_LOG_ERROR("%s", missing);
        return noSignals();
    }
}

} // namespace

CDeviceBase::CDeviceBase(const char* versionName, CTLInfo info, int eventSlots, const char* signalsMissing)
    : TComponent(versionName), m_signals(makeSignals(eventSlots, signalsMissing)), m_info(std::move(info))
{}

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

// Returns a copy made under the lock, so callers can work on it while setInformation() replaces
// the record.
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
    // Set before attaching, so that a new callback gets records even if
    // setStreamEventDemand(false) was called for an earlier one. It stays set when the attach
    // fails.
    m_signals->streamEventDemand = true;
    return attached(m_signals->streamEvent.attach(proc));
}

bool CDeviceBase::detachStreamEvent(StreamEventProc proc, bool wait)
{
    return detached(m_signals->streamEvent.detach(proc, wait));
}

void CDeviceBase::setStreamEventDemand(bool wanted)
{
    m_signals->streamEventDemand = wanted;
}

bool CDeviceBase::setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                                   uint16_t& index, bool acknowledge)
{
    if (addresses == nullptr || values == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regAddress %p regValue %p",
                       static_cast<const void*>(addresses), static_cast<const void*>(values));
    // `index` is written only on failure, and the entries before it stay written to the device.
    // With a count of 3 and the second entry refused, index becomes 1 and the third is not tried.
    // A count of 0 succeeds.
    for (uint16_t i = 0; i < count; ++i) {
        if (!setRegister(addresses[i], values[i], length, acknowledge)) {
            index = i;
            return false;
        }
    }
    return true;
}

bool CDeviceBase::getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                                   uint16_t& index, bool acknowledge)
{
    if (addresses == nullptr || values == nullptr)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regAddress %p regValue %p",
                       static_cast<const void*>(addresses), static_cast<void*>(values));
    // After a failure, the values below `index` hold what was read before it.
    for (uint16_t i = 0; i < count; ++i) {
        if (!getRegister(addresses[i], &values[i], length, acknowledge)) {
            index = i;
            return false;
        }
    }
    return true;
}

bool CDeviceLogPort::readMemory(uint64_t address, std::span<uint8_t> data)
{
    // Whatever the device may put into this local length is dropped; the caller learns only of
    // success or failure.
    uint32_t length = static_cast<uint32_t>(data.size());
    return m_device.readMemory(data.data(), address, length);
}

bool CDeviceLogPort::writeMemory(uint64_t address, std::span<const uint8_t> data)
{
    uint32_t length = static_cast<uint32_t>(data.size());
    return m_device.writeMemory(data.data(), address, length);
}

DeviceLogIdentity CDeviceLogPort::identity()
{
    // Asked anew at each call, so file names built from it follow a changed record.
    CTLInfo info;
    m_device.getInformation(info);
    return {info.value(InfoKey::Vendor), info.value(InfoKey::Model), info.value(InfoKey::SerialNumber)};
}

} // namespace Korva::KRGenTL
