#pragma once

#include "model/Reach.h"
#include "qxsdk/genicam/Nodes.h"

#include <type_traits>

namespace Korva::GenICam {

/// Turns feature names into nodes of one camera, which it does not keep alive. Failure is a node without a camera.
class CParamControlBase {
public:
    explicit CParamControlBase(const ICameraPtr& camera) : m_camera(camera) {}

protected:
    /// Warns of a failure, and sets no last error.
    template <class Node>
    Node createNode(const char* name, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin! node:[%s]%s", name, (std::is_same_v<Node, CIntNode> ? "!" : ""));
        const ICameraPtr camera = m_camera.lock();
        const Node node = validNode<Node>(camera, name, site);
        if (!node.isValid())
            QX_LOG_AT(site, DUzEre::priorityWarn, "%s is invalid!", camera ? "node" : "camera");
        return node;
    }

    /// Sets the last error when the camera object is gone, and is silent about a missing feature.
    template <class Node>
    Node requireNode(const char* name, DUzEre::CallSite site = {}) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        return validNode<Node>(lockOrNotFound(m_camera, site), name, site);
    }

private:
    template <class Node>
    static Node validNode(const ICameraPtr& camera, const char* name, DUzEre::CallSite site)
    {
        const Node node(camera, name);
        if (!node.isValid())
            return Node(nullptr, name);
        QX_LOG_AT(site, DUzEre::priorityTrace, "end!");
        return node;
    }

    const Memory::TWeakPtr<ICamera> m_camera;
};

} // namespace Korva::GenICam
