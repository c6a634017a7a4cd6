#include "core/registry/InterfaceInfo.h"

#include "core/Errors.h"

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
