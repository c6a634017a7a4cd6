#pragma once

#include "model/TechnologyMask.h"
#include "qxsdk/genicam/Camera.h"

#include <map>
#include <mutex>
#include <string>

namespace Korva::GenICam {

class CInternalCamera;

/// One class of views. Its address identifies it.
struct ViewClass {
    uint32_t acceptedTypes; ///< the mask of the cameras that have such a view
    uint32_t renewedBy;     ///< the mask of the technologies after whose discovery the views are made anew
};

/// The views of all classes, by camera key. Its lock comes after that of CSystem and before the registry's.
class CViewCache {
public:
    using InternalCamera = Memory::TSharedPtr<CInternalCamera>;

    static CViewCache& getInstance();

    /// The camera's view, which is a new Body(internal camera), or Body(internal camera, camera) for a view that keeps
    /// the caller's camera, unless there is one already. Empty for a camera that the class does not accept or the
    /// registry does not know.
    template <class Interface, class Body>
    Memory::TSharedPtr<Interface> get(const ViewClass& viewClass, const ICameraPtr& camera)
    {
        const Maker make = [](const InternalCamera& internal, const ICameraPtr& caller) -> View {
            if constexpr (std::is_constructible_v<Body, const InternalCamera&, const ICameraPtr&>)
                return Memory::TSharedPtr<Interface>(Memory::makeShared<Body>(internal, caller));
            else
                return Memory::TSharedPtr<Interface>(Memory::makeShared<Body>(internal));
        };
        return Memory::staticPointerCast<Interface>(findOrMake(viewClass, camera, make));
    }

    /// Lets go of the views that a discovery with this mask has made out of date.
    void forget(uint32_t discoveryMask);

private:
    using View = Memory::TSharedPtr<void>;
    using Maker = View (*)(const InternalCamera&, const ICameraPtr&);

    View findOrMake(const ViewClass& viewClass, const ICameraPtr& camera, Maker make);

    std::mutex m_mutex;
    std::map<const ViewClass*, std::map<std::string, View>> m_views;
};

} // namespace Korva::GenICam
