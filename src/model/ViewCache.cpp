/*
 * Keeps one view for each view class and camera key. Lookup and creation happen under one lock, so
 * threads that ask at once get the same view.
 */
#include "model/ViewCache.h"

#include "core/registry/InternalSystem.h"
#include "foundation/utils/NeverDestroyed.h"

namespace Korva::GenICam {

CViewCache& CViewCache::getInstance()
{
    static NeverDestroyed<CViewCache> instance;
    return *instance;
}

CViewCache::View CViewCache::findOrMake(const ViewClass& viewClass, const ICameraPtr& camera, Maker make)
{
    if (!camera || !hasTechnology(viewClass.acceptedTypes, camera->getType()))
        return nullptr;
    const char* key = camera->getKey();
    if (!key)
        return nullptr;

    InternalCamera internal; // outlives the lock, since letting go of a camera may close it
    const std::lock_guard lock(m_mutex);
    auto& views = m_views[&viewClass];
    if (const auto known = views.find(key); known != views.end())
        return known->second;
    internal = CInternalSystem::getInstance()->getCameraPtr(key);
    // Nothing is stored for a key that the registry does not know, so a later call tries again.
    return internal ? views.emplace(key, make(internal, camera)).first->second : nullptr;
}

void CViewCache::forget(uint32_t discoveryMask)
{
    const std::lock_guard lock(m_mutex);
    // Drops a class whole, for all its cameras; views that callers still hold live on.
    std::erase_if(m_views, [&](const auto& entry) { return coversAny(discoveryMask, entry.first->renewedBy); });
}

} // namespace Korva::GenICam
