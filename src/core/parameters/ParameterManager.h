#pragma once

#include "core/camera/InternalCamera.h"
#include "core/parameters/InternalParameterNode.h"
#include "foundation/utils/NeverDestroyed.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Korva::GenICam {

/// Keeps one body for each camera key and feature name, so that a feature is looked up, and watched for changes, once.
///
/// Making or dropping a body waits for its node map, and so perhaps for a silent camera. Neither happens under m_mutex,
/// which all cameras share.
class CParameterManager {
public:
    using NodePtr = Memory::TSharedPtr<CInternalParameterNode::Impl>;

    /// Never destroyed: cameras are still being closed while the process exits.
    static CParameterManager* getInstance();

    /// Empty without a camera or a name. A feature that the camera lacks gets a body that is neither valid nor kept.
    NodePtr getNode(const Memory::TSharedPtr<CInternalCamera>& camera, const char* name);

    /// Drops a camera's bodies, including any that is being made. Those still held elsewhere go on working.
    void removeNodes(const char* cameraKey);
    /// The same, unless the bodies are those of another camera object with that key.
    void removeOwnNodes(const char* cameraKey, const CInternalCamera::Impl* camera);

private:
    friend class NeverDestroyed<CParameterManager>;
    class CCameraParameter;

    CParameterManager() = default;

    std::shared_ptr<CCameraParameter> parametersOf(const std::string& cameraKey);

    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<CCameraParameter>> m_cameras;
};

} // namespace Korva::GenICam
