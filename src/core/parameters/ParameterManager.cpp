#include "core/parameters/ParameterManager.h"

#include "core/parameters/ParameterNodeImpl.h"
#include "log/Log.h"

namespace Korva::GenICam {

using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

/// The bodies of one camera key. Two camera objects can have one key, when discoveries of different modes found the
/// device; the first of them to yield a feature serves that key for as long as this entry lasts.
class CParameterManager::CCameraParameter {
public:
    NodePtr getNode(const CameraPtr& asked, const char* name)
    {
        // Declared before the lock: if this is the camera's last owner, its destructor comes back to the manager.
        CameraPtr camera;
        const std::lock_guard lock(m_mutex);
        if (const auto cached = m_nodes.find(name); cached != m_nodes.end())
            return cached->second;

        camera = m_nodes.empty() ? asked : m_camera.lock();
        if (!camera) {
            QX_LOG_ERROR("device is invalid");
            return {};
        }

        auto node = Memory::makeShared<CInternalParameterNode::Impl>(camera, name);
        if (node->isValid()) {
            m_nodes.emplace(name, node);
            m_camera = camera;
            m_owner = &camera->impl();
        } else if (m_nodes.empty()) {
            QX_LOG_ERROR("get node[%s] fail!", name);
        }
        return node;
    }

    bool servesOtherThan(const CInternalCamera::Impl* camera) const
    {
        const CInternalCamera::Impl* owner = m_owner;
        return owner && owner != camera;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, NodePtr, std::less<>> m_nodes;
    Memory::TWeakPtr<CInternalCamera> m_camera;
    std::atomic<const CInternalCamera::Impl*> m_owner = nullptr; ///< m_camera's body; only compared, without the lock
};

CParameterManager* CParameterManager::getInstance()
{
    static NeverDestroyed<CParameterManager> instance;
    return &*instance;
}

CParameterManager::NodePtr CParameterManager::getNode(const CameraPtr& camera, const char* name)
{
    if (!camera || !name) {
        QX_LOG_ERROR("device is invalid or paramName(%p) is null", static_cast<const void*>(name));
        return {};
    }
    return parametersOf(camera->getKey().str())->getNode(camera, name);
}

void CParameterManager::removeNodes(const char* cameraKey)
{
    removeOwnNodes(cameraKey, nullptr);
}

void CParameterManager::removeOwnNodes(const char* cameraKey, const CInternalCamera::Impl* camera)
{
    if (!cameraKey)
        return;

    std::shared_ptr<CCameraParameter> removed; // released after the lock
    const std::lock_guard lock(m_mutex);
    const auto found = m_cameras.find(cameraKey);
    if (found == m_cameras.end() || (camera && found->second->servesOtherThan(camera)))
        return;
    removed = std::move(found->second);
    m_cameras.erase(found);
}

std::shared_ptr<CParameterManager::CCameraParameter> CParameterManager::parametersOf(const std::string& cameraKey)
{
    const std::lock_guard lock(m_mutex);
    std::shared_ptr<CCameraParameter>& parameters = m_cameras[cameraKey];
    if (!parameters)
        parameters = std::make_shared<CCameraParameter>();
    return parameters;
}

} // namespace Korva::GenICam
