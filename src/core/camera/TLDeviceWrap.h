#pragma once

#include "core/camera/EventGate.h"
#include "log/Log.h"
#include "qxsdk/core/CameraTypes.h"
#include "transport/contract/TLDevice.h"

#include <memory>

namespace Korva::GenICam {

/// The core's handle on one transport-layer device. It has no lock: the device serialises what it needs.
class CTLDeviceWrap {
public:
    using StateProc = KRGenTL::ITLDevice::StateProc;
    using EventProc = KRGenTL::ITLDevice::EventProc;
    using StreamEventProc = KRGenTL::ITLDevice::StreamEventProc;

    explicit CTLDeviceWrap(const KRGenTL::TLDevicePtr& device) : m_pTLDevice(device) {}

    /// Whoever attaches to the device's events delivers them through this gate.
    const std::shared_ptr<CEventGate>& eventGate() const { return m_eventGate; }

    // Read from the device's information record. Without a device: empty or false, and nothing is logged.

    Infra::CString getVendorName();
    Infra::CString getModelName();
    Infra::CString getSerialNumber();
    Infra::CString getDeviceVersion();
    Infra::CString getManufactureInfo();
    Infra::CString getKey();
    /// Fills the fields that the device's technology knows, and leaves the others alone. Texts are cut to fit.
    bool getDevInfo(CameraTypes::stCardInterfaceInfo& card);

    // ITLDevice's operations of the same names. Without a device they log that and answer false, 0 or empty.

    std::string getName();
    /// The technology number; 255 when it is not known.
    uint32_t getType();
    void getInformation(KRGenTL::CTLInfo& info);
    bool setInformation(const KRGenTL::CTLInfo& info) { return hasDevice() && m_pTLDevice->setInformation(info); }
    bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway)
    {
        return hasDevice() && m_pTLDevice->forceIpAddress(ipAddress, subnetMask, gateway);
    }

    bool connect(uint32_t accessPermission) { return hasDevice() && m_pTLDevice->connect(accessPermission); }
    bool connect() { return hasDevice() && m_pTLDevice->connect(); }
    bool disConnect() { return hasDevice() && m_pTLDevice->disConnect(); }
    bool isConnected(bool live) { return hasDevice() && m_pTLDevice->isConnected(live); }
    void prepareForExit()
    {
        if (hasDevice())
            m_pTLDevice->prepareForExit();
    }
    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
    {
        return hasDevice() && m_pTLDevice->downLoadXML(data, length, fileName);
    }
    /// Both write `permission` only on success.
    bool getAccessPermission(uint32_t& permission);
    bool getInternalAccessPermission(uint32_t& permission);

    bool setHeartbeatIntervel(uint16_t ms) { return hasDevice() && m_pTLDevice->setHeartbeatIntervel(ms); }
    bool getHeartbeatIntervel(uint16_t& ms) { return hasDevice() && m_pTLDevice->getHeartbeatIntervel(ms); }
    bool setAnswerTimeout(uint16_t ms) { return hasDevice() && m_pTLDevice->setAnswerTimeout(ms); }
    bool getAnswerTimeout(uint16_t& ms) { return hasDevice() && m_pTLDevice->getAnswerTimeout(ms); }

    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge)
    {
        return hasDevice() && m_pTLDevice->setRegister(address, value, length, acknowledge);
    }
    bool setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge)
    {
        return hasDevice() && m_pTLDevice->setRegisterMulti(count, addresses, values, length, index, acknowledge);
    }
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge)
    {
        return hasDevice() && m_pTLDevice->getRegister(address, value, length, acknowledge);
    }
    bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                          uint16_t& index, bool acknowledge)
    {
        return hasDevice() && m_pTLDevice->getRegisterMulti(count, addresses, values, length, index, acknowledge);
    }
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
    {
        return hasDevice() && m_pTLDevice->readMemory(buffer, address, length);
    }
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
    {
        return hasDevice() && m_pTLDevice->writeMemory(buffer, address, length);
    }
    uint64_t readUserPrivateData(void* buffer, uint64_t size);
    uint64_t writeUserPrivateData(const void* buffer, uint64_t size);
    bool setBadPointInfo(const Infra::TVector<CameraTypes::SBadPointInfo>& points);

    bool attachState(const StateProc& proc) { return hasDevice() && m_pTLDevice->attachState(proc); }
    bool detachState(const StateProc& proc, bool wait) { return hasDevice() && m_pTLDevice->detachState(proc, wait); }
    bool attachEvent(const EventProc& proc) { return hasDevice() && m_pTLDevice->attachEvent(proc); }
    bool detachEvent(const EventProc& proc, bool wait) { return hasDevice() && m_pTLDevice->detachEvent(proc, wait); }
    bool attachStreamEvent(const StreamEventProc& proc) { return hasDevice() && m_pTLDevice->attachStreamEvent(proc); }
    bool detachStreamEvent(const StreamEventProc& proc, bool wait)
    {
        return hasDevice() && m_pTLDevice->detachStreamEvent(proc, wait);
    }
    void setStreamEventDemand(bool wanted)
    {
        if (hasDevice())
            m_pTLDevice->setStreamEventDemand(wanted);
    }

    bool openMessageChannel(uint16_t channel) { return hasDevice() && m_pTLDevice->openMessageChannel(channel); }
    bool closeMessageChannel(uint16_t channel) { return hasDevice() && m_pTLDevice->closeMessageChannel(channel); }
    bool openStreamChannel(const KRGenTL::TLStreamPtr& stream, uint16_t channel)
    {
        return hasDevice() && m_pTLDevice->openStreamChannel(stream, channel);
    }
    bool closeStreamChannel(const KRGenTL::TLStreamPtr& stream)
    {
        return hasDevice() && m_pTLDevice->closeStreamChannel(stream);
    }
    int setTransmissionType(const CameraTypes::_STRANSMISSION_TYPE& transmission);
    bool getTransmissionType(CameraTypes::_STRANSMISSION_TYPE& transmission);

    bool recordLogSwitch(bool on) { return hasDevice() && m_pTLDevice->recordLogSwitch(on); }
    bool getRecordLogInfo(uint32_t wanted, uint8_t*& data, uint32_t& length)
    {
        return hasDevice() && m_pTLDevice->getRecordLogInfo(wanted, data, length);
    }
    bool recordLogCmd(const Infra::CString& command) { return hasDevice() && m_pTLDevice->recordLogCmd(command); }

    bool getDeviceNetInfo(uint32_t& ipAddress, uint32_t& subnetMask, uint32_t& gateway)
    {
        return hasDevice() && m_pTLDevice->getDeviceNetInfo(ipAddress, subnetMask, gateway);
    }
    bool syncCaptureCardNetInfo(uint32_t& cameraIp, uint32_t& cardIp, uint32_t& gvcpPort, uint32_t& gvspPort)
    {
        return hasDevice() && m_pTLDevice->syncCaptureCardNetInfo(cameraIp, cardIp, gvcpPort, gvspPort);
    }
    bool upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t& length, uint32_t waitMs)
    {
        return hasDevice() && m_pTLDevice->upgradeCamFirmware(address, data, length, waitMs);
    }

private:
    bool hasDevice(DUzEre::CallSite site = {}) const;
    KRGenTL::CTLInfo information();
    Infra::CString informationValue(const char* name);

    const KRGenTL::TLDevicePtr m_pTLDevice;
    const std::shared_ptr<CEventGate> m_eventGate = std::make_shared<CEventGate>();
};

} // namespace Korva::GenICam
