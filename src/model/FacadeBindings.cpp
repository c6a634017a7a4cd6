// The members of the core's facades that take an ICamera, which the core does not know.

#include "core/camera/InternalAssistant.h"
#include "core/parameters/InternalParameterNode.h"
#include "core/registry/InternalSystem.h"
#include "model/Camera.h"

namespace Korva::GenICam {

using Memory::TSharedPtr;

namespace {

TSharedPtr<CInternalCamera> registeredCamera(const ICameraPtr& camera)
{
    const char* key = camera ? camera->getKey() : nullptr;
    return key ? CInternalSystem::getInstance()->getCameraPtr(key) : nullptr;
}

} // namespace

CInternalParameterNode::CInternalParameterNode(const ICameraPtr& camera, const Infra::CString& name)
    : CInternalParameterNode(registeredCamera(camera), name)
{}

TSharedPtr<IAssistant> CInternalAssistantEx::getInstance(const ICameraPtr& camera)
{
    return Memory::makeShared<CInternalAssistantEx>([camera] {
        const auto* ours = dynamic_cast<const CCamera*>(camera.get());
        return ours ? ours->reach() : registeredCamera(camera);
    });
}

} // namespace Korva::GenICam
