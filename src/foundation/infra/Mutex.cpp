#include "qxsdk/infra/Mutex.h"

#include "platform/RobustMutex.h"

namespace Korva::Infra {

struct CMutex::Internal : Platform::RobustMutex {};

CMutex::CMutex() : m_internal(std::make_unique<Internal>()) {}

CMutex::~CMutex() = default;

bool CMutex::enter()
{
    return m_internal->lock() == Internal::Result::acquired;
}

bool CMutex::tryEnter()
{
    return m_internal->tryLock() != Internal::Result::refused;
}

bool CMutex::leave()
{
    return m_internal->unlock();
}

CRecursiveMutex::CRecursiveMutex() = default;

CRecursiveMutex::~CRecursiveMutex() = default;

bool CRecursiveMutex::enter()
{
    m_mutex.enter();
    return true;
}

bool CRecursiveMutex::leave()
{
    m_mutex.leave();
    return true;
}

} // namespace Korva::Infra
