/*
 * Gives callers views of the Camera Link interface that a camera is attached to: one that also
 * reads and changes board settings, and one with texts only. A view looks up the registry's
 * information object when it is built and holds it weakly, so every call first locks it and fails
 * if it is gone. Operations on the board run through withCamera, which also finds the camera's
 * internal object anew by its key. Both views come from the shared view cache.
 */
#include "qxsdk/genicam/CLInterface.h"

#include "core/registry/InterfaceInfo.h"
#include "core/registry/InternalSystem.h"
#include "model/Reach.h"
#include "model/ViewCache.h"
#include "model/ViewText.h"

namespace Korva::GenICam {

namespace {

using Info = CInternalCLInterfaceInfo;

/// What both views share: the registry's information object, held weakly, and the caller's camera.
class CCLInterfaceBody {
protected:
    CCLInterfaceBody(Memory::TSharedPtr<Info> info, const ICameraPtr& camera) : m_info(info), m_camera(camera) {}

    const char* text(TextGetter<Info> getter, CViewText& result, DUzEre::CallSite site) const
    {
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        // The strong pointer lives until the read is over, so the information object cannot vanish
        // in the middle of it. Once the registry has dropped the object, the getter gives null.
        const auto info = lockOrNotFound(m_info, site);
        return info ? result.read(*info, getter, site) : nullptr;
    }

    /// Where the end line of an operation stands: after its success, or before it, whatever it gives.
    enum class EndLine { afterSuccess, beforeCall };

    /// Runs an operation that needs the camera's internal object.
    template <class Operation>
    bool withCamera(Operation operation, const char* failure, DUzEre::CallSite site,
                    EndLine endLine = EndLine::afterSuccess) const
    {
        // The steps run in a fixed order: lock the information object, find the internal camera,
        // then call the operation. A failure at one step returns false and the later ones do not
        // run. `site` comes from the public method, so all lines logged here carry its name.
        QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
        const auto info = lockOrNotFound(m_info, site);
        if (!info)
            return false;
        // A missing camera and a null key both lead to an empty internal pointer, and so to the
        // one error below. The internal camera is looked up at each call and not stored, so the
        // view does not keep it alive.
        const char* key = m_camera ? m_camera->getKey() : nullptr;
        CInternalCLInterfaceInfo::Camera internal =
            key != nullptr ? CInternalSystem::getInstance()->getCameraPtr(key) : CInternalCLInterfaceInfo::Camera();
        if (!internal) {
            QX_LOG_AT(site, DUzEre::priorityError, "getCameraPtr failed.");
            return false;
        }
        // With beforeCall the end line appears even if the operation then fails: a refused
        // setInterfaceType logs "begin!" and "end!" and returns false. With afterSuccess, a
        // failure has no end line.
        if (endLine == EndLine::beforeCall)
            QX_LOG_AT(site, DUzEre::priorityTrace, "end!");
        if (!operation(*info, internal)) {
            // A null `failure` means that the refusal shows only in the returned false.
            if (failure != nullptr)
                QX_LOG_AT(site, DUzEre::priorityWarn, "%s", failure);
            return false;
        }
        if (endLine == EndLine::afterSuccess)
            QX_LOG_AT(site, DUzEre::priorityTrace, "end!");
        return true;
    }

    const Memory::TWeakPtr<Info> m_info;
    const ICameraPtr m_camera;
};

class CCLInterface final : public ICLInterface, CCLInterfaceBody {
public:
    // The internal camera serves only to find the information object; what the view keeps is the
    // caller's camera, from which withCamera takes the key later.
    CCLInterface(const CViewCache::InternalCamera& internal, const ICameraPtr& camera)
        : CCLInterfaceBody(CInternalSystem::getInstance()->getCLInterfaceInfoByCamera(internal), camera)
    {}

    const char* getDescription() override { return text(&Info::getDescription, m_description, {}); }
    const char* getVendorName() override { return text(&Info::getVendorName, m_vendorName, {}); }
    const char* getPortId() override { return text(&Info::getPortId, m_portId, {}); }

    EInterfaceType getInterfaceType() override
    {
        QX_LOG_TRACE("begin!");
        const auto info = lockOrNotFound(m_info);
        // typeNoBoard also stands for an information object that is gone, so a caller cannot tell
        // the two apart by the value.
        return info ? info->getInterfaceType() : typeNoBoard;
    }

    bool setBoardConfig(uint16_t first, uint16_t second, const char* pConfigFile) override
    {
        // Tested before the string is built and before withCamera, so a null path leaves an error
        // line and no "begin!".
        if (pConfigFile == nullptr) {
            QX_LOG_ERROR("pConfigFile is null.");
            return false;
        }
        Infra::CString file(pConfigFile);
        // Capturing by reference is fine here because withCamera runs the operation before it
        // returns and does not store it.
        return withCamera(
            [&](Info& info, Info::Camera& camera) { return info.setBoardConfig(camera, first, second, file); },
            "setBoardConfig failed.", {});
    }

    bool getParamValue(EParamName name, uint32_t& value) override
    {
        // `value` is the caller's own variable. When the information object or the camera is
        // missing, the operation never runs and the variable keeps its old content.
        return withCamera([&](Info& info, Info::Camera& camera) { return info.getParamValue(camera, name, value); },
                          "getParamValue failed.", {});
    }

    bool setParamValue(EParamName name, uint32_t value) override
    {
        return withCamera([&](Info& info, Info::Camera& camera) { return info.setParamValue(camera, name, value); },
                          "setParamValue failed.", {});
    }

    bool setInterfaceType(EInterfaceType type) override
    {
        // The null text and beforeCall belong together: the end line is already out when the
        // result is known, and a refusal adds no warning. setEuresysTopology does the same.
        return withCamera([&](Info& info, Info::Camera& camera) { return info.setInterfaceType(camera, type); },
                          nullptr, {}, EndLine::beforeCall);
    }

    bool setBoardConfigEx(_InterfaceInfo& config) override
    {
        return withCamera([&](Info& info, Info::Camera& camera) { return info.setBoardConfigEx(camera, config); },
                          "setBoardConfigEx failed.", {});
    }

    bool setEuresysTopology(EEuresysTopology topology) override
    {
        return withCamera([&](Info& info, Info::Camera& camera) { return info.setEuresysTopology(camera, topology); },
                          nullptr, {}, EndLine::beforeCall);
    }

private:
    CViewText m_description{"getDescription"};
    CViewText m_vendorName{"getVendorName"};
    CViewText m_portId{"getPortId"};
};

class CCLCardCameraInterface final : public ICLCardInterface, CCLInterfaceBody {
public:
    // Differs from CCLInterface in the registry lookup; both lookups must give the same Info type
    // for the shared body to serve them.
    CCLCardCameraInterface(const CViewCache::InternalCamera& internal, const ICameraPtr& camera)
        : CCLInterfaceBody(CInternalSystem::getInstance()->getCLCardCameraInterfaceInfoByCamera(internal), camera)
    {}

    const char* getDescription() override { return text(&Info::getDescription, m_description, {}); }
    const char* getVendorName() override { return text(&Info::getVendorName, m_vendorName, {}); }
    const char* getDeviceId() override { return text(&Info::getDeviceId, m_deviceId, {}); }
    const char* getPortId() override { return text(&Info::getPortId, m_portId, {}); }

private:
    CViewText m_description{"getDescription"};
    CViewText m_vendorName{"getVendorName"};
    CViewText m_deviceId{"getDeviceId"};
    CViewText m_portId{"getPortId"};
};

} // namespace

ICLInterfacePtr ICLInterface::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{.acceptedTypes = maskOf(ICamera::typeCL), .renewedBy = maskOf(ICamera::typeCL)};
    return CViewCache::getInstance().get<ICLInterface, CCLInterface>(Views, camera);
}

ICLCardInterfacePtr ICLCardInterface::getInstance(const ICameraPtr& camera)
{
    static constexpr ViewClass Views{.acceptedTypes = maskOf(ICamera::typeCLCardCamera),
                                     .renewedBy = maskOf(ICamera::typeCLCaptureCard)};
    // Callers hold the view as an ICLCardInterface, so the class behind it can change without
    // touching them.
    return CViewCache::getInstance().get<ICLCardInterface, CCLCardCameraInterface>(Views, camera);
}

} // namespace Korva::GenICam
