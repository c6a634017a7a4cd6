#include "core/camera/TLDeviceWrap.h"

#include "core/registry/CameraKey.h"
#include "core/registry/Technology.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>

namespace Korva::GenICam {

using Infra::CString;
using KRGenTL::CTLInfo;
namespace InfoKey = KRGenTL::InfoKey;

namespace {

constexpr char BoardModeKey[] = "board mode";
constexpr char PortKey[] = "Port_STR";
constexpr char ComPortKey[] = "Com_STR";
constexpr char CxpPortKey[] = "Interface And Port ID";
constexpr char PcieSlotKey[] = "PcieInfo";

uint32_t decimalNumber(const char* text)
{
    return static_cast<uint32_t>(std::strtol(text, nullptr, 10));
}

/// "Port3" is port 3.
uint32_t portNumber(const CTLInfo& info)
{
    const std::string port = info.value(PortKey);
    const size_t wordEnd = port.find('t');
    return decimalNumber(port.c_str() + (wordEnd == std::string::npos ? 0 : wordEnd + 1));
}

void copyText(std::span<char> field, const std::string& text)
{
    field[text.copy(field.data(), field.size() - 1)] = '\0';
}

uint32_t contractLength(uint64_t size)
{
    return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

} // namespace

CString CTLDeviceWrap::getVendorName()
{
    return informationValue(InfoKey::Vendor);
}

CString CTLDeviceWrap::getModelName()
{
    return informationValue(InfoKey::Model);
}

CString CTLDeviceWrap::getSerialNumber()
{
    return informationValue(InfoKey::SerialNumber);
}

CString CTLDeviceWrap::getDeviceVersion()
{
    return informationValue(InfoKey::Version);
}

CString CTLDeviceWrap::getManufactureInfo()
{
    return informationValue(InfoKey::ManufactureInfo);
}

CString CTLDeviceWrap::getKey()
{
    return m_pTLDevice ? composeCameraKey(information(), getType()) : CString();
}

bool CTLDeviceWrap::getDevInfo(CameraTypes::stCardInterfaceInfo& card)
{
    if (!m_pTLDevice)
        return false;

    const Technology& kind = technology(getType());
    if (kind.role == Role::Camera)
        return true;

    const CTLInfo info = information();
    const bool isCard = kind.role == Role::CaptureCard;
    if (isCard || kind.interfaceClass != InterfaceClass::CL)
        card.nPortIndex = portNumber(info);
    if (isCard || kind.interfaceClass == InterfaceClass::CXP)
        card.nBoardMode = decimalNumber(info.value(BoardModeKey).c_str());

    if (kind.interfaceClass == InterfaceClass::CL) {
        if (isCard)
            std::memcpy(card.szPortInfo, &card.nPortIndex, sizeof card.nPortIndex);
        copyText(std::span(card.szPortInfo).subspan(sizeof card.nPortIndex), info.value(ComPortKey));
    } else if (kind.interfaceClass == InterfaceClass::CXP) {
        copyText(card.szPortInfo, info.value(CxpPortKey));
    } else {
        copyText(card.szPortInfo, info.value(PcieSlotKey) + info.value(PortKey));
    }
    return true;
}

std::string CTLDeviceWrap::getName()
{
    return hasDevice() ? m_pTLDevice->getName() : std::string();
}

uint32_t CTLDeviceWrap::getType()
{
    uint32_t type = CameraTypes::typeUndefined;
    if (hasDevice())
        m_pTLDevice->getType(type);
    return type;
}

void CTLDeviceWrap::getInformation(CTLInfo& info)
{
    if (hasDevice())
        m_pTLDevice->getInformation(info);
}

bool CTLDeviceWrap::getAccessPermission(uint32_t& permission)
{
    uint32_t answer = 0;
    if (!hasDevice() || !m_pTLDevice->getAccessPermission(answer))
        return false;
    permission = answer;
    return true;
}

bool CTLDeviceWrap::getInternalAccessPermission(uint32_t& permission)
{
    uint32_t answer = 0;
    if (!hasDevice() || !m_pTLDevice->getInternalAccessPermission(answer))
        return false;
    permission = answer;
    return true;
}

uint64_t CTLDeviceWrap::readUserPrivateData(void* buffer, uint64_t size)
{
    return hasDevice() ? m_pTLDevice->readUserPrivateData(static_cast<uint8_t*>(buffer), contractLength(size)) : 0;
}

uint64_t CTLDeviceWrap::writeUserPrivateData(const void* buffer, uint64_t size)
{
    if (!hasDevice())
        return 0;
    return m_pTLDevice->writeUserPrivateData(static_cast<const uint8_t*>(buffer), contractLength(size));
}

bool CTLDeviceWrap::setBadPointInfo(const Infra::TVector<CameraTypes::SBadPointInfo>& points)
{
    if (!hasDevice())
        return false;

    Infra::TVector<KRGenTL::SBadPointInfo> records;
    for (const CameraTypes::SBadPointInfo& point : points)
        records.push_back({.pixel = {point.pixel[0], point.pixel[1], point.pixel[2]}});
    return m_pTLDevice->setBadPointInfo(records);
}

int CTLDeviceWrap::setTransmissionType(const CameraTypes::_STRANSMISSION_TYPE& transmission)
{
    return hasDevice() ? m_pTLDevice->setTransmissionType(std::bit_cast<KRGenTL::_STRANSMISSION_TYPE>(transmission))
                       : 0;
}

bool CTLDeviceWrap::getTransmissionType(CameraTypes::_STRANSMISSION_TYPE& transmission)
{
    KRGenTL::_STRANSMISSION_TYPE answer;
    if (!hasDevice() || !m_pTLDevice->getTransmissionType(answer))
        return false;
    transmission = std::bit_cast<CameraTypes::_STRANSMISSION_TYPE>(answer);
    return true;
}

bool CTLDeviceWrap::hasDevice(DUzEre::CallSite site) const
{
    if (!m_pTLDevice)
        QX_LOG_AT(site, DUzEre::priorityError, "m_pTLDevice is NULL.");
    return static_cast<bool>(m_pTLDevice);
}

CTLInfo CTLDeviceWrap::information()
{
    CTLInfo info;
    m_pTLDevice->getInformation(info);
    return info;
}

CString CTLDeviceWrap::informationValue(const char* name)
{
    return m_pTLDevice ? information().value(name) : CString();
}

} // namespace Korva::GenICam
