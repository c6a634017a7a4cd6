#include "model/integrated/InstanceCache.h"

#include "foundation/utils/NeverDestroyed.h"

namespace Korva::GenICam {

CIntegratedCameraCache& CIntegratedCameraCache::getInstance()
{
    // Never destroyed, like the registry: an object that a caller still uses at exit keeps working.
    static NeverDestroyed<CIntegratedCameraCache> instance;
    return *instance;
}

CIntegratedCameraPtr CIntegratedCameraCache::findOrMake(const std::string& key,
                                                        const std::function<CIntegratedCameraPtr()>& make)
{
    const std::lock_guard lock(m_mutex);
    if (const auto known = m_objects.find(key); known != m_objects.end())
        return known->second;
    CIntegratedCameraPtr object = make();
    if (object)
        m_objects.emplace(key, object);
    return object;
}

void CIntegratedCameraCache::replace(const std::string& key, CIntegratedCameraPtr object)
{
    const std::lock_guard lock(m_mutex);
    m_objects[key].swap(object); // the old one is released after the lock
}

void CIntegratedCameraCache::clear()
{
    std::map<std::string, CIntegratedCameraPtr> forgotten; // released after the lock
    const std::lock_guard lock(m_mutex);
    forgotten.swap(m_objects);
}

} // namespace Korva::GenICam
