#pragma once

#include "qxsdk/genicam/Camera.h"

namespace Korva::GenICam {

/// The network adapter on which a GigE Vision camera, or a camera behind a GigE capture card, was found. Any thread may
/// call it. Once a discovery has dropped the adapter, the getters answer an empty text with the last error 0x1000000B.
class QX_API IGigEInterface {
protected:
    virtual ~IGigEInterface() = default;

public:
    /// The view for a camera, which is the same object until the next GigE Vision discovery. Empty for a camera of
    /// another technology, and for one that is gone.
    static Memory::TSharedPtr<IGigEInterface> getInstance(const ICameraPtr& camera);

    /// What the system calls the adapter.
    virtual Infra::CString getDescription() = 0;
    /// Dotted texts, such as "192.168.1.1".
    virtual Infra::CString getIpAddress() = 0;
    virtual Infra::CString getSubnetMask() = 0;
    virtual Infra::CString getGateway() = 0;
    /// Six bytes in lower-case hexadecimal, with colons.
    virtual Infra::CString getMacAddress() = 0;
};

using IGigEInterfacePtr = Memory::TSharedPtr<IGigEInterface>;

} // namespace Korva::GenICam
