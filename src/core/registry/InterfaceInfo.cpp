#include "core/registry/InterfaceInfo.h"

#include "core/Errors.h"
#include "core/acquisition/StreamSourceManager.h"
#include "core/camera/TLStreamWrap.h"

namespace Korva::GenICam {

using Infra::CString;

InterfaceInfoImpl::InterfaceInfoImpl(const Component::TComPtr<KRGenTL::ITLInterface>& interface)
    : m_interface(interface)
{}
InterfaceInfoImpl::InterfaceInfoImpl(const InterfaceInfoImpl&) = default;
InterfaceInfoImpl& InterfaceInfoImpl::operator=(const InterfaceInfoImpl&) = default;
InterfaceInfoImpl::~InterfaceInfoImpl() = default;

CInternalInterfaceInfo::CInternalInterfaceInfo(InterfaceInfoImpl* impl) : m_impl(impl) {}
CInternalInterfaceInfo::~CInternalInterfaceInfo() = default;

bool CInternalInterfaceInfo::read(const char* name, CString& value) const
{
    if (!m_impl)
        return QX_FAIL(CoreError::InvalidParameter, "m_impl is null");
    return KRGenTL::getTLInterfaceInfoValue(m_impl->getTLInterface(), name, value);
}

bool CInternalGigEInterfaceInfo::getDescription(CString& value) const
{
    return read("Description", value);
}

bool CInternalGigEInterfaceInfo::getGateway(CString& value) const
{
    return read("Default Gateway", value);
}

bool CInternalGigEInterfaceInfo::getIpAddress(CString& value) const
{
    return read("IP Address", value);
}

bool CInternalGigEInterfaceInfo::getMacAddress(CString& value) const
{
    return read("MAC", value);
}

bool CInternalGigEInterfaceInfo::getSubnetMask(CString& value) const
{
    return read("Subnet Mask", value);
}

bool CInternalUsbInterfaceInfo::getDescription(CString& value) const
{
    return read("Description", value);
}

bool CInternalUsbInterfaceInfo::getDeviceId(CString& value) const
{
    return read("Device ID", value);
}

bool CInternalUsbInterfaceInfo::getSpeed(CString& value) const
{
    return read("Speed", value);
}

bool CInternalUsbInterfaceInfo::getSubsystemId(CString& value) const
{
    return read("Subsystem ID", value);
}

bool CInternalUsbInterfaceInfo::getVendorId(CString& value) const
{
    return read("Vendor ID", value);
}

bool CInternalUsbInterfaceInfo::getsubRevision(CString& value) const
{
    return read("Revision", value);
}

bool CInternalCLInterfaceInfo::getDescription(CString& value) const
{
    return read("Port ID", value);
}

bool CInternalCLInterfaceInfo::getDeviceId(CString& value) const
{
    return read("Device ID", value);
}

bool CInternalCLInterfaceInfo::getPortId(CString& value) const
{
    return read("Port ID", value);
}

bool CInternalCLInterfaceInfo::getVendorName(CString& value) const
{
    return read("Vendor Name", value);
}

bool CInternalGenTLInterfaceInfo::getDescription(CString& value) const
{
    return read("Vendor Name", value);
}

bool CInternalGenTLInterfaceInfo::getInterfaceID(CString& value) const
{
    return read("Interface ID", value);
}

bool CInternalGenTLInterfaceInfo::getVendorName(CString& value) const
{
    return read("Vendor Name", value);
}

namespace {

/// Runs one feature operation on the camera's stream of channel 0.
template <class Operation>
bool onInterfaceStream(bool hasImpl, const Memory::TSharedPtr<CInternalCamera>& camera, const char* failure,
                       Operation&& operation, DUzEre::CallSite site = {})
{
    if (!hasImpl)
        return QX_FAIL_AT(site, CoreError::InvalidParameter, "m_impl is null");
    Memory::TWeakPtr<CTLStreamWrap> opened;
    CStreamSourceManager::getInstance()->getTLStream(camera, opened, 0);
    const Memory::TSharedPtr<CTLStreamWrap> wrap = opened.lock();
    if (!wrap) {
        QX_LOG_AT(site, DUzEre::priorityError, "cTlStreamSptr is NULL");
        return false;
    }
    const KRGenTL::TLStreamPtr stream = wrap->getTLStream();
    if (!stream)
        return false;
    if (!operation(*stream)) {
        QX_LOG_AT(site, DUzEre::priorityError, "%s is fail.", failure);
        return false;
    }
    return true;
}

} // namespace

bool CInternalGenTLInterfaceInfo::getDoubleFeatureValue(Memory::TSharedPtr<CInternalCamera>& camera, CString name,
                                                        double& value) const
{
    return onInterfaceStream(hasImpl(), camera, "getDoubleFeatureValue",
                             [&](KRGenTL::ITLStream& stream) { return stream.getDoubleFeatureValue(name, value); });
}

bool CInternalGenTLInterfaceInfo::getIntFeatureValue(Memory::TSharedPtr<CInternalCamera>& camera, CString name,
                                                     uint32_t& value) const
{
    return onInterfaceStream(hasImpl(), camera, "getIntFeatureValue",
                             [&](KRGenTL::ITLStream& stream) { return stream.getIntFeatureValue(name, value); });
}

bool CInternalGenTLInterfaceInfo::setDoubleFeatureValue(Memory::TSharedPtr<CInternalCamera>& camera, CString name,
                                                        double value)
{
    return onInterfaceStream(hasImpl(), camera, "setDoubleFeatureValue",
                             [&](KRGenTL::ITLStream& stream) { return stream.setDoubleFeatureValue(name, value); });
}

bool CInternalGenTLInterfaceInfo::setIntFeatureValue(Memory::TSharedPtr<CInternalCamera>& camera, CString name,
                                                     uint32_t value)
{
    return onInterfaceStream(hasImpl(), camera, "setIntFeatureValue",
                             [&](KRGenTL::ITLStream& stream) { return stream.setIntFeatureValue(name, value); });
}

bool CInternalCXPCaptureCardInterfaceInfo::getDescription(CString& value) const
{
    return read("Description", value);
}

bool CInternalCXPCaptureCardInterfaceInfo::getDeviceId(CString& value) const
{
    return read("Device ID", value);
}

bool CInternalCXPCaptureCardInterfaceInfo::getInterfaceID(CString& value) const
{
    return read("Interface ID", value);
}

bool CInternalCXPCaptureCardInterfaceInfo::getPortId(CString& value) const
{
    return read("Port ID", value);
}

bool CInternalCXPCaptureCardInterfaceInfo::getVendorName(CString& value) const
{
    return read("Vendor", value);
}

} // namespace Korva::GenICam
