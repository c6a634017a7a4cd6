// The camera body: its life, and the operations that it passes on to the device.

#include "core/camera/CameraImpl.h"

#include "core/Errors.h"
#include "core/registry/Technology.h"
#include "genapi/GenApi.h"

namespace Korva::GenICam {

using Infra::CString;

// The weak pointer is locked once here, so the transport layer is built with the device that
// exists at this moment, or with an empty pointer if it is gone already. m_uart is built from the
// object behind m_transportLayer, so the header must go on declaring m_transportLayer before it.
CInternalCamera::Impl::Impl(uint32_t technologyNumber, const KRGenTL::TLInterfacePtr& interface,
                            const Memory::TWeakPtr<CTLDeviceWrap>& device)
    : m_cameraType(technologyNumber), m_pTLInterface(interface), m_deviceWrap(device),
      m_transportLayer(Memory::makeShared<CTransportLayer>(device.lock(), technology(technologyNumber).registerSize)),
      m_uart(*m_transportLayer)
{}

// The card knows its users by address alone and is disconnected when the last of them leaves. An
// entry that outlived this body would keep counting as a user, so the card must be left here at
// the latest.
CInternalCamera::Impl::~Impl()
{
    // The fallback runs only if disConnect() reports failure.
    if (!disConnect())
        releaseConnection();
    // A camera whose device is gone leaves its card's connection all the same.
    if (m_card)
        m_card->impl().leaveConnection(this);
}

// The shared pointer that is returned keeps the device alive while the caller holds it. Callers
// therefore store it in a local for the whole call instead of locking once to test and again to
// use.
Memory::TSharedPtr<CTLDeviceWrap> CInternalCamera::Impl::lockDevice(DUzEre::CallSite site) const
{
    auto device = m_deviceWrap.lock();
    if (!device)
        QX_FAIL_AT(site, CoreError::Offline, "camera offline");
    return device;
}

// An empty string can mean that the device is gone, and then "camera offline" has been reported.
// The other getters that go through lockDevice() follow the same pattern.
CString CInternalCamera::Impl::getName()
{
    const auto device = lockDevice();
    return device ? device->getName() : CString();
}

CString CInternalCamera::Impl::getKey()
{
    const auto device = lockDevice();
    return device ? device->getKey() : CString();
}

CString CInternalCamera::Impl::getVendorName()
{
    const auto device = lockDevice();
    return device ? device->getVendorName() : CString();
}

CString CInternalCamera::Impl::getModelName()
{
    const auto device = lockDevice();
    return device ? device->getModelName() : CString();
}

CString CInternalCamera::Impl::getSerialNumber()
{
    const auto device = lockDevice();
    return device ? device->getSerialNumber() : CString();
}

CString CInternalCamera::Impl::getDeviceVersion()
{
    const auto device = lockDevice();
    return device ? device->getDeviceVersion() : CString();
}

CString CInternalCamera::Impl::getManufactureInfo()
{
    const auto device = lockDevice();
    return device ? device->getManufactureInfo() : CString();
}

// This asks the interface and not the device, so it still answers after the device has gone.
// Without an interface the name is empty and no error is reported here.
CString CInternalCamera::Impl::getInterfaceName()
{
    return m_pTLInterface ? m_pTLInterface->getName() : CString();
}

// When the device is gone the && stops before the call, and `card` keeps what the caller had in
// it.
bool CInternalCamera::Impl::getDevInfo(stCardInterfaceInfo& card)
{
    const auto device = lockDevice();
    return device && device->getDevInfo(card);
}

// False covers both a missing device and a device that did not carry out the request; only for the
// first does this layer report an error.
bool CInternalCamera::Impl::getAnswerTimeout(uint16_t& timeout)
{
    const auto device = lockDevice();
    return device && device->getAnswerTimeout(timeout);
}

bool CInternalCamera::Impl::setAnswerTimeout(uint16_t timeout)
{
    const auto device = lockDevice();
    return device && device->setAnswerTimeout(timeout);
}

bool CInternalCamera::Impl::getHeartbeatIntervel(uint16_t& interval)
{
    const auto device = lockDevice();
    return device && device->getHeartbeatIntervel(interval);
}

bool CInternalCamera::Impl::setHeartbeatIntervel(uint16_t interval)
{
    const auto device = lockDevice();
    return device && device->setHeartbeatIntervel(interval);
}

// The device answers with a plain number, which goes through a local first, so `permission`
// changes only on success.
bool CInternalCamera::Impl::getInternalAccessPermission(ECameraAccessPermission& permission)
{
    const auto device = lockDevice();
    uint32_t answer = 0;
    if (!device || !device->getInternalAccessPermission(answer))
        return false;
    permission = static_cast<ECameraAccessPermission>(answer);
    return true;
}

bool CInternalCamera::Impl::getTransmissionType(_STRANSMISSION_TYPE& transmission)
{
    const auto device = lockDevice();
    return device && device->getTransmissionType(transmission);
}

// Unlike its neighbours this returns the device's own result code unchanged, and -1 when there is
// no device to ask.
int CInternalCamera::Impl::setTransmissionType(const _STRANSMISSION_TYPE& transmission)
{
    const auto device = lockDevice();
    return device ? device->setTransmissionType(transmission) : -1;
}

// The return value says whether the question could be answered, and `installed` holds the answer.
// A camera behind a GigE card counts as installed without a query; otherwise the interface
// decides, and with no interface `installed` is left untouched. The device itself is not needed.
bool CInternalCamera::Impl::isDriverInstalled(bool& installed)
{
    if (technology(m_cameraType).isBehindGigECard())
        installed = true;
    else if (m_pTLInterface)
        installed = m_pTLInterface->isGigEDriverInstalled();
    else
        return false;
    return true;
}

bool CInternalCamera::Impl::getDeviceNetInfo(uint32_t& ipAddress, uint32_t& subnetMask, uint32_t& gateway)
{
    const auto device = lockDevice();
    return device && device->getDeviceNetInfo(ipAddress, subnetMask, gateway);
}

// All four values are references that the device may change. joinCardNetwork() calls this on the
// card first and then on the camera with the same variables, so the camera is given what the card
// left in them.
bool CInternalCamera::Impl::syncCaptureCardNetInfo(uint32_t& cameraIp, uint32_t& cardIp, uint32_t& gvcpPort,
                                                   uint32_t& gvspPort)
{
    const auto device = lockDevice();
    return device && device->syncCaptureCardNetInfo(cameraIp, cardIp, gvcpPort, gvspPort);
}

// This locks the device itself instead of calling lockDevice(), so a missing device is reported as
// CameraNotFound here, but as Offline by writeUserPrivateData(). Both return 0 in that case.
uint64_t CInternalCamera::Impl::readUserPrivateData(void* buffer, uint64_t length)
{
    if (const auto device = m_deviceWrap.lock())
        return device->readUserPrivateData(buffer, length);
    QX_FAIL(CoreError::CameraNotFound, "The camera could not be found...");
    return 0;
}

uint64_t CInternalCamera::Impl::writeUserPrivateData(const void* buffer, uint64_t length)
{
    const auto device = lockDevice();
    return device ? device->writeUserPrivateData(buffer, length) : 0;
}

bool CInternalCamera::Impl::getRecordLogInfo(uint32_t wanted, uint8_t** data, uint32_t& length)
{
    // Tested before the device is looked up, so a null pointer is reported as such even when the
    // camera is offline, and `*data` below is reached only with a valid outer pointer.
    if (!data)
        return QX_FAIL(CoreError::InvalidParameter, "ppBuffer is NULL.");
    const auto device = lockDevice();
    return device && device->getRecordLogInfo(wanted, *data, length);
}

bool CInternalCamera::Impl::recordLogSwitch(uint8_t on)
{
    const auto device = lockDevice();
    return device && device->recordLogSwitch(on);
}

bool CInternalCamera::Impl::recordLogCmd(const CString& command)
{
    const auto device = lockDevice();
    return device && device->recordLogCmd(command);
}

bool CInternalCamera::Impl::setBadPointInfo(const Infra::TVector<SBadPointInfo>& points)
{
    const auto device = lockDevice();
    return device && device->setBadPointInfo(points);
}

} // namespace Korva::GenICam
