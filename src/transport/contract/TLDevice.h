#pragma once

#include "qxsdk/infra/Function.h"
#include "qxsdk/infra/Vector.h"
#include "transport/contract/ReservedSlots.h"
#include "transport/contract/TLStream.h"

namespace Korva::KRGenTL {

/// The two texts that a state callback receives.
namespace DeviceState {
inline constexpr char Connected[] = "connected";
inline constexpr char Disconnected[] = "disconnected";
} // namespace DeviceState

// The default bodies use no argument, but the names document the calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

/// One camera or capture card. A failure returns false and, as a rule, sets the last error; what a stack does not
/// implement answers notSupported().
class ITLDevice : public TReservedSlots<27> {
public:
    static const char* iid() { return "KRGenTL::Device"; }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ITLDevice* create(const CTLInfo& info, TLInterfacePtr parent) = 0;
    };

    // Callbacks run on the device's own threads.
    using StateProc = Infra::TFunction1<void, const std::string&>;
    using EventProc = Infra::TFunction1<void, const SEventParam&>;
    using StreamEventProc = Infra::TFunction1<void, const structStreamEventInfo&>;

    virtual std::string getName() = 0;
    virtual void getInformation(CTLInfo& info) = 0;

    /// Gives a closed device a temporary address. Mask and gateway may both be null: the adapter's are used.
    virtual bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway)
    {
        return notSupported();
    }
    virtual bool openMessageChannel(uint16_t channel) { return notSupported(); }
    virtual bool closeMessageChannel(uint16_t channel) { return notSupported(); }

    /// Opens with an ECameraAccessPermission (GigE Vision).
    virtual bool connect(uint32_t accessPermission) { return notSupported(); }
    /// Opens a device that knows no access permissions.
    virtual bool connect() { return notSupported(); }
    virtual bool disConnect() { return notSupported(); }
    /// Opened, with its description downloaded; with `live`, also not lost since.
    /// Asked for every frame: it never talks to the device, and never waits for an exchange.
    virtual bool isConnected(bool live) { return notSupported(); }
    /// The process is about to stop and close the device: from now on it should not wait long for one that is gone.
    /// Called for all open devices at once, each on a thread of its own, so it must not wait for a subscriber.
    virtual void prepareForExit() {}

    virtual bool setHeartbeatIntervel(uint16_t milliseconds) { return notSupported(); }
    virtual bool getHeartbeatIntervel(uint16_t& milliseconds) { return notSupported(); }
    /// How long one control request waits for its answer.
    virtual bool setAnswerTimeout(uint16_t milliseconds) { return notSupported(); }
    virtual bool getAnswerTimeout(uint16_t& milliseconds) { return notSupported(); }

    // A register value holds the device's bytes as they travel, unconverted, at the start of the uint64_t. `length` is
    // the register's size in bytes, in and out. `index` receives the position of the entry that failed.
    virtual bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge)
    {
        return notSupported();
    }
    virtual bool setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                                  uint16_t& index, bool acknowledge)
    {
        return notSupported();
    }
    virtual bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge)
    {
        return notSupported();
    }
    virtual bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                                  uint16_t& index, bool acknowledge)
    {
        return notSupported();
    }
    virtual bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) { return notSupported(); }
    virtual bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) { return notSupported(); }

    // With `wait`, a detach returns only once a running call of that callback on another thread has ended.
    virtual bool attachState(StateProc proc) { return notSupported(); }
    virtual bool detachState(StateProc proc, bool wait) { return notSupported(); }
    virtual bool attachEvent(EventProc proc) { return notSupported(); }
    virtual bool detachEvent(EventProc proc, bool wait) { return notSupported(); }
    virtual bool attachStreamEvent(StreamEventProc proc) { return notSupported(); }
    virtual bool detachStreamEvent(StreamEventProc proc, bool wait) { return notSupported(); }
    /// Whether the stream-event callback has anyone to hand the records on to now; attaching one says yes. While it
    /// says no, a device may keep its stream's records from it, and spare the thread that calls it a wake-up for
    /// every frame.
    virtual void setStreamEventDemand(bool wanted) {}

    /// Prepares a stream channel for a stream that this stack's stream factory made.
    virtual bool openStreamChannel(const TLStreamPtr& stream, uint16_t channel) { return notSupported(); }
    virtual bool closeStreamChannel(const TLStreamPtr& stream) { return notSupported(); }

    /// Fetches the description file. The data stays the device's, until the next download or disConnect().
    virtual bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) { return notSupported(); }
    /// The technology number.
    virtual bool getType(uint32_t& type) { return notSupported(); }

    // The user data area. Both return the bytes moved: 0, with no error, where there is no such area.
    virtual uint32_t readUserPrivateData(uint8_t* buffer, uint32_t length) { return 0; }
    virtual uint32_t writeUserPrivateData(const uint8_t* buffer, uint32_t length) { return 0; }

    virtual bool setBadPointInfo(const Infra::TVector<SBadPointInfo>& points) { return notSupported(); }

    // The device's own log (USB3 Vision). The data stays the device's.
    virtual bool recordLogSwitch(uint64_t on) { return notSupported(); }
    virtual bool getRecordLogInfo(uint64_t wanted, uint8_t*& data, uint32_t& length) { return notSupported(); }
    virtual bool recordLogCmd(const Infra::CString& command) { return notSupported(); }

    /// The ECameraAccessPermission that the device reports.
    virtual bool getAccessPermission(uint32_t& permission) { return notSupported(); }
    virtual bool setInformation(const CTLInfo& info) { return notSupported(); }
    /// 0 when done, -1 on failure. A stack without transmission types sets the last error and answers 0.
    virtual int setTransmissionType(const _STRANSMISSION_TYPE& transmission)
    {
        notSupported();
        return 0;
    }
    virtual bool getTransmissionType(_STRANSMISSION_TYPE& transmission) { return notSupported(); }
    /// The ECameraAccessPermission that this host asked for.
    virtual bool getInternalAccessPermission(uint32_t& permission) { return notSupported(); }

    // Cameras behind a GigE capture card. Addresses are in host byte order.
    virtual bool getDeviceNetInfo(uint32_t& ipAddress, uint32_t& subnetMask, uint32_t& gateway)
    {
        return notSupported();
    }
    /// A card fills the values in; its camera takes them.
    virtual bool syncCaptureCardNetInfo(uint32_t& reserved, uint32_t& cardIp, uint32_t& gvcpPort, uint32_t& gvspPort)
    {
        return notSupported();
    }
    virtual bool upgradeCamFirmware(uint64_t address, uint8_t* data, uint32_t& length, uint32_t waitMs)
    {
        return notSupported();
    }
};

#pragma GCC diagnostic pop

using TLDevicePtr = Component::TComPtr<ITLDevice>;

} // namespace Korva::KRGenTL
