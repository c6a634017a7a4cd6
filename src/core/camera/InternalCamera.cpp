#include "core/camera/InternalCamera.h"

#include "core/camera/CameraImpl.h"

namespace Korva::GenICam {

using Infra::CString;

namespace {

/// The signed and the unsigned form of a type may name the same object.
uint32_t& asUnsigned(int& value)
{
    return reinterpret_cast<uint32_t&>(value);
}

} // namespace

CInternalCamera::CInternalCamera(Impl* impl) : m_impl(impl) {}

CInternalCamera::~CInternalCamera() = default;

bool CInternalCamera::connect(ECameraAccessPermission permission)
{
    return m_impl->connect(permission);
}

CInternalCamera::EConnectOutcome CInternalCamera::establish(ECameraAccessPermission permission,
                                                            ConnectionNumber* number)
{
    return m_impl->establish(permission, number);
}

bool CInternalCamera::disConnect()
{
    return m_impl->disConnect();
}

bool CInternalCamera::giveUp(ConnectionNumber number)
{
    return m_impl->giveUp(number);
}

bool CInternalCamera::holds(ConnectionNumber number)
{
    return m_impl->holds(number);
}

std::shared_ptr<void> CInternalCamera::watchClosings(std::function<void()> watcher)
{
    return m_impl->watchClosings(std::move(watcher));
}

bool CInternalCamera::isConnected(bool live)
{
    return m_impl->isConnected(live);
}

bool CInternalCamera::isHeldByApplication()
{
    return m_impl->isHeldByApplication();
}

CInternalCamera::ECameraType CInternalCamera::getType()
{
    return m_impl->getType();
}

int CInternalCamera::getInterfaceType() const
{
    return m_impl->getInterfaceType();
}

CString CInternalCamera::getName()
{
    return m_impl->getName();
}

CString CInternalCamera::getKey()
{
    return m_impl->getKey();
}

CString CInternalCamera::getVendorName()
{
    return m_impl->getVendorName();
}

CString CInternalCamera::getModelName()
{
    return m_impl->getModelName();
}

CString CInternalCamera::getSerialNumber()
{
    return m_impl->getSerialNumber();
}

CString CInternalCamera::getDeviceVersion()
{
    return m_impl->getDeviceVersion();
}

CString CInternalCamera::getManufactureInfo()
{
    return m_impl->getManufactureInfo();
}

CString CInternalCamera::getInterfaceName()
{
    return m_impl->getInterfaceName();
}

bool CInternalCamera::getDevInfo(stCardInterfaceInfo& card)
{
    return m_impl->getDevInfo(card);
}

bool CInternalCamera::getDefXMLFilename(CString& fileName)
{
    return m_impl->getDefXMLFilename(fileName);
}

bool CInternalCamera::downLoadGenICamXML(const char* path)
{
    return m_impl->downLoadGenICamXML(path);
}

int CInternalCamera::saveDeviceCfg(const char* path)
{
    return m_impl->saveDeviceCfg(path);
}

int CInternalCamera::loadDeviceCfg(const char* path, Infra::TVector<CString>& failedFeatures)
{
    return loadDeviceCfgEx(path, failedFeatures, true);
}

int CInternalCamera::loadDeviceCfgEx(const char* path, Infra::TVector<CString>& failedFeatures, bool applyPersistentIp)
{
    return m_impl->loadDeviceCfg(path, failedFeatures, applyPersistentIp);
}

bool CInternalCamera::forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway)
{
    return m_impl->forceIpAddress(ipAddress, subnetMask, gateway);
}

bool CInternalCamera::getAnswerTimeout(uint16_t& timeout)
{
    return m_impl->getAnswerTimeout(timeout);
}

bool CInternalCamera::setAnswerTimeout(uint16_t timeout)
{
    return m_impl->setAnswerTimeout(timeout);
}

bool CInternalCamera::getHeartbeatIntervel(uint16_t& interval)
{
    return m_impl->getHeartbeatIntervel(interval);
}

bool CInternalCamera::setHeartbeatIntervel(uint16_t interval)
{
    return m_impl->setHeartbeatIntervel(interval);
}

bool CInternalCamera::getInternalAccessPermission(ECameraAccessPermission& permission)
{
    return m_impl->getInternalAccessPermission(permission);
}

bool CInternalCamera::getTransmissionType(_STRANSMISSION_TYPE& transmission)
{
    return m_impl->getTransmissionType(transmission);
}

int CInternalCamera::setTransmissionType(_STRANSMISSION_TYPE transmission)
{
    return m_impl->setTransmissionType(transmission);
}

bool CInternalCamera::isDriverInstalled(bool& installed)
{
    return m_impl->isDriverInstalled(installed);
}

bool CInternalCamera::getDeviceNetInfo(int& ipAddress, int& subnetMask, int& gateway)
{
    return m_impl->getDeviceNetInfo(asUnsigned(ipAddress), asUnsigned(subnetMask), asUnsigned(gateway));
}

bool CInternalCamera::syncCaptureCardNetInfo(int& cameraIp, int& cardIp, int& gvcpPort, int& gvspPort)
{
    return m_impl->syncCaptureCardNetInfo(asUnsigned(cameraIp), asUnsigned(cardIp), asUnsigned(gvcpPort),
                                          asUnsigned(gvspPort));
}

uint64_t CInternalCamera::readUserPrivateData(void* buffer, uint64_t length)
{
    return m_impl->readUserPrivateData(buffer, length);
}

uint64_t CInternalCamera::writeUserPrivateData(const void* buffer, uint64_t length)
{
    return m_impl->writeUserPrivateData(buffer, length);
}

uint64_t CInternalCamera::readUARTData(void* buffer, uint64_t length)
{
    return m_impl->readUARTData(buffer, length);
}

uint64_t CInternalCamera::writeUARTData(const void* buffer, uint64_t length)
{
    return m_impl->writeUARTData(buffer, length);
}

bool CInternalCamera::getRecordLogInfo(uint32_t wanted, uint8_t** data, uint32_t& length)
{
    return m_impl->getRecordLogInfo(wanted, data, length);
}

bool CInternalCamera::recordLogSwitch(uint8_t on)
{
    return m_impl->recordLogSwitch(on);
}

bool CInternalCamera::recordLogCmd(const CString& command)
{
    return m_impl->recordLogCmd(command);
}

bool CInternalCamera::setBadPointInfo(const Infra::TVector<SBadPointInfo>& points)
{
    return m_impl->setBadPointInfo(points);
}

bool CInternalCamera::getCameraDiscoveryMethod(ECameraDiscoveryMethod& method)
{
    method = m_impl->getCameraDiscoveryMethod();
    return true;
}

void CInternalCamera::setCameraDiscoveryMethod(ECameraDiscoveryMethod method)
{
    m_impl->setCameraDiscoveryMethod(method);
}

void CInternalCamera::setPollingTimeUpdateParamSwitch(bool on)
{
    m_impl->setPollingTimeUpdateParamSwitch(on);
}

} // namespace Korva::GenICam
