/*
 * Gives each thread its own untyped pointer by passing the calls on to a platform slot, held
 * behind a private structure.
 */
#include "qxsdk/infra/ThreadSpecific.h"

#include "platform/ThreadLocalSlot.h"

namespace Korva::Infra {

struct CThreadSpecific::Internal {
    Platform::ThreadLocalSlot slot;
};

CThreadSpecific::CThreadSpecific() : m_internal(std::make_unique<Internal>()) {}

CThreadSpecific::~CThreadSpecific() = default;

bool CThreadSpecific::valid() const
{
    return m_internal->slot.valid();
}

bool CThreadSpecific::getValue(void** value) const
{
    // On false the destination is left untouched.
    if (!valid() || !value)
        return false;
    *value = m_internal->slot.get();
    return true;
}

bool CThreadSpecific::setValue(const void* value)
{
    return m_internal->slot.set(value);
}

} // namespace Korva::Infra
