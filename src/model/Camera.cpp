/*
 * Forwards the calls on one public camera object to the internal camera behind it, to which it
 * holds a weak pointer. A member asks reach() for a strong pointer, keeps that pointer in a local
 * so that the camera outlives the call, and returns a failure value of its own when the pointer is
 * empty. The text getters share text(), which also keeps the string in a buffer member. The free
 * functions at the end cast an ICamera down to CCamera, to get at the connection members that the
 * public interface lacks.
 */
#include "model/Camera.h"

#include "model/Reach.h"

namespace Korva::GenICam {

using Infra::CString;
using Infra::TVector;

CCamera::CCamera(const Memory::TSharedPtr<CInternalCamera>& camera) : m_camera(camera) {}

CCamera::~CCamera() = default;

Memory::TSharedPtr<CInternalCamera> CCamera::reach(DUzEre::CallSite site) const
{
    return lockOrOffline(m_camera, site);
}

// Calls the getter through its member pointer and returns the text kept in `buffer`, or null when
// the camera is gone. Each property passes a buffer of its own, so reading the key does not
// overwrite the name read before it.
const char* CCamera::text(CString (CInternalCamera::*getter)(), CTextBuffer& buffer, DUzEre::CallSite site)
{
    QX_LOG_AT(site, DUzEre::priorityTrace, "begin!");
    const auto camera = reach(site);
    if (!camera)
        return nullptr;

    const CString value = (*camera.*getter)();
    // A value that does not fit is logged but does not end the call; it still goes on to keep().
    if (!CTextBuffer::fits(value.view()))
        QX_LOG_AT(site, DUzEre::priorityWarn, "%s length is longer than %d.", site.function, CTextBuffer::Size);
    // The precision limits the logged text to Size - 1 characters, whatever the length of the
    // value. The address of the buffer tells which getter is running: the vendor name alone gets a
    // space after "end".
    QX_LOG_AT(site, DUzEre::priorityTrace, "end%s:[%.*s]!", &buffer == &m_vendorName ? " " : "", CTextBuffer::Size - 1,
              value.c_str());
    // `value` dies with this call, so the caller gets the pointer that the buffer returns and not
    // the string's own.
    return buffer.keep(value.view());
}

const char* CCamera::getName()
{
    return text(&CInternalCamera::getName, m_name);
}

const char* CCamera::getKey()
{
    return text(&CInternalCamera::getKey, m_key);
}

const char* CCamera::getInterfaceName()
{
    return text(&CInternalCamera::getInterfaceName, m_interfaceName);
}

const char* CCamera::getVendorName()
{
    return text(&CInternalCamera::getVendorName, m_vendorName);
}

const char* CCamera::getModelName()
{
    return text(&CInternalCamera::getModelName, m_modelName);
}

const char* CCamera::getSerialNumber()
{
    return text(&CInternalCamera::getSerialNumber, m_serialNumber);
}

const char* CCamera::getDeviceVersion()
{
    return text(&CInternalCamera::getDeviceVersion, m_deviceVersion);
}

const char* CCamera::getManufactureInfo()
{
    return text(&CInternalCamera::getManufactureInfo, m_manufactureInfo);
}

// A camera that is gone has typeUndefined; the last error set by reach() gives the reason.
ICamera::ECameraType CCamera::getType()
{
    const auto camera = reach();
    return camera ? camera->getType() : typeUndefined;
}

int CCamera::getInterfaceType()
{
    const auto camera = reach();
    return camera ? camera->getInterfaceType() : 0;
}

// The && skips the internal call when the camera is gone, so false stands both for that case and
// for a connection that the camera refused.
bool CCamera::connect(ECameraAccessPermission permission)
{
    const auto camera = reach();
    return camera && camera->connect(permission);
}

// When the camera is gone the outcome is `failed` and `number` is not written, so its content
// means something only after a connection was made.
CInternalCamera::EConnectOutcome CCamera::establish(ECameraAccessPermission permission,
                                                    CInternalCamera::ConnectionNumber* number)
{
    const auto camera = reach();
    return camera ? camera->establish(permission, number) : CInternalCamera::EConnectOutcome::failed;
}

bool CCamera::giveUp(CInternalCamera::ConnectionNumber number)
{
    const auto camera = reach();
    return camera && camera->giveUp(number);
}

bool CCamera::holds(CInternalCamera::ConnectionNumber number)
{
    const auto camera = reach();
    return camera && camera->holds(number);
}

std::shared_ptr<void> CCamera::watchClosings(std::function<void()> watcher)
{
    const auto camera = reach();
    return camera ? camera->watchClosings(std::move(watcher)) : nullptr;
}

bool CCamera::disConnect()
{
    const auto camera = reach();
    return camera && camera->disConnect();
}

bool CCamera::isConnected()
{
    const auto camera = reach();
    return camera && camera->isConnected(true);
}

bool CCamera::downLoadGenICamXML(const char* path)
{
    const auto camera = reach();
    return camera && camera->downLoadGenICamXML(path);
}

// The answer is 0 when the camera cannot be reached, and `buffer` is then left as it was. The
// other three transfer methods below follow the same rule.
uint64_t CCamera::readUserPrivateData(void* buffer, uint64_t length)
{
    const auto camera = reach();
    return camera ? camera->readUserPrivateData(buffer, length) : 0;
}

uint64_t CCamera::writeUserPrivateData(const void* buffer, uint64_t length)
{
    const auto camera = reach();
    return camera ? camera->writeUserPrivateData(buffer, length) : 0;
}

uint64_t CCamera::writeUARTData(const void* buffer, uint64_t length)
{
    const auto camera = reach();
    return camera ? camera->writeUARTData(buffer, length) : 0;
}

uint64_t CCamera::readUARTData(void* buffer, uint64_t length)
{
    const auto camera = reach();
    return camera ? camera->readUARTData(buffer, length) : 0;
}

// An unreachable camera gives -1 here, whereas the configuration methods below give
// CoreError::Offline, so callers cannot test both for the same code.
int CCamera::setTransmissionType(_STRANSMISSION_TYPE transmission)
{
    const auto camera = reach();
    return camera ? camera->setTransmissionType(transmission) : -1;
}

bool CCamera::getTransmissionType(_STRANSMISSION_TYPE& transmission)
{
    const auto camera = reach();
    return camera && camera->getTransmissionType(transmission);
}

bool CCamera::getCameraDiscoveryMethod(ECameraDiscoveryMethod& method)
{
    const auto camera = reach();
    return camera && camera->getCameraDiscoveryMethod(method);
}

// There is no result to check: with the camera gone the call does nothing, and only the last error
// shows it.
void CCamera::setCameraDiscoveryMethod(ECameraDiscoveryMethod method)
{
    if (const auto camera = reach())
        camera->setCameraDiscoveryMethod(method);
}

bool CCamera::getInternalAccessPermission(ECameraAccessPermission& permission)
{
    const auto camera = reach();
    // The camera writes into a local first, so the caller's variable changes only on success.
    ECameraAccessPermission asked = accessPermissionUndefined;
    if (!camera || !camera->getInternalAccessPermission(asked))
        return false;
    permission = asked;
    return true;
}

int CCamera::saveDeviceCfg(const char* path)
{
    const auto camera = reach();
    return camera ? camera->saveDeviceCfg(path) : CoreError::Offline;
}

// Same as loadDeviceCfgEx() with the persistent IP applied; call that one directly to leave it
// out.
int CCamera::loadDeviceCfg(const char* path, TVector<CString>& failedFeatures)
{
    return loadDeviceCfgEx(path, failedFeatures, true);
}

int CCamera::loadDeviceCfgEx(const char* path, TVector<CString>& failedFeatures, bool applyPersistentIp)
{
    const auto camera = reach();
    return camera ? camera->loadDeviceCfgEx(path, failedFeatures, applyPersistentIp) : CoreError::Offline;
}

// The strong pointer is a temporary that ends with the return statement, so the caller receives no
// ownership, and null when the camera is gone.
CInternalCamera* CCamera::getInternalCamera()
{
    return reach().get();
}

bool CCamera::getDeviceNetInfo(int& ipAddress, int& subnetMask, int& gateway)
{
    constexpr int WrongTechnology = 0x10000003;

    const auto camera = reach();
    if (!camera)
        return false;
    // Only a GigE capture card or a camera behind one passes. Any other type fails with
    // WrongTechnology, while a camera that is gone has already returned with the offline error; in
    // both cases the three outputs stay untouched.
    if (const ECameraType type = camera->getType(); type != typeGigECaptureCard && type != typeGigECardCamera)
        return QX_FAIL(WrongTechnology, "the camera is not gige");
    return camera->getDeviceNetInfo(ipAddress, subnetMask, gateway);
}

CInternalCamera::EConnectOutcome establishConnection(ICamera& camera, ICamera::ECameraAccessPermission permission,
                                                     CInternalCamera::ConnectionNumber* number)
{
    // Every camera of the system is one of ours.
    return static_cast<CCamera&>(camera).establish(permission, number);
}

// The cast is not checked at run time, so `camera` has to be a CCamera, here as in the other free
// functions.
bool giveUpConnection(ICamera& camera, CInternalCamera::ConnectionNumber number)
{
    return static_cast<CCamera&>(camera).giveUp(number);
}

bool connectionStands(ICamera& camera, CInternalCamera::ConnectionNumber number)
{
    return static_cast<CCamera&>(camera).holds(number);
}

std::shared_ptr<void> watchClosings(ICamera& camera, std::function<void()> watcher)
{
    return static_cast<CCamera&>(camera).watchClosings(std::move(watcher));
}

} // namespace Korva::GenICam
