#pragma once

#include "qxsdk/core/CLBoardTypes.h"
#include "qxsdk/export.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/memory/SharedPtr.h"
#include "transport/contract/TLInterface.h"

#include <memory>
#include <mutex>

namespace Korva::GenICam {

class CInternalCamera;

struct CameraDestory;

/// The body of an interface record: it keeps the transport's interface object alive.
class QX_API InterfaceInfoImpl {
public:
    QX_LOCAL explicit InterfaceInfoImpl(const Component::TComPtr<KRGenTL::ITLInterface>& interface);
    InterfaceInfoImpl(const InterfaceInfoImpl&);
    InterfaceInfoImpl& operator=(const InterfaceInfoImpl&);
    ~InterfaceInfoImpl();

    const Component::TComPtr<KRGenTL::ITLInterface>& getTLInterface() const { return m_interface; }

private:
    Component::TComPtr<KRGenTL::ITLInterface> m_interface;
};

/// What the transport reports of an interface, read afresh at each call, from any thread. For a value that the
/// transport does not report, a getter answers false with last error 2, and empties its output.
class QX_API CInternalInterfaceInfo {
public:
    const InterfaceInfoImpl& impl() const { return *m_impl; }

protected:
    /// Takes the body over.
    explicit CInternalInterfaceInfo(InterfaceInfoImpl* impl);
    ~CInternalInterfaceInfo();

    bool read(const char* name, Infra::CString& value) const;
    bool hasImpl() const { return m_impl != nullptr; }
    /// Null for a record without a body.
    const InterfaceInfoImpl* body() const { return m_impl.get(); }

private:
    std::unique_ptr<InterfaceInfoImpl> m_impl;
};

/// A network adapter, a GigE capture card, or the interface of the cameras behind one.
class QX_API CInternalGigEInterfaceInfo : public CInternalInterfaceInfo {
public:
    bool getDescription(Infra::CString& value) const;
    bool getGateway(Infra::CString& value) const;
    bool getIpAddress(Infra::CString& value) const;
    bool getMacAddress(Infra::CString& value) const;
    bool getSubnetMask(Infra::CString& value) const;

private:
    friend struct CameraDestory;
    explicit CInternalGigEInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfo(impl) {}
    ~CInternalGigEInterfaceInfo() = default;
};

/// A USB host controller.
class QX_API CInternalUsbInterfaceInfo : public CInternalInterfaceInfo {
public:
    bool getDescription(Infra::CString& value) const;
    bool getDeviceId(Infra::CString& value) const;
    bool getSpeed(Infra::CString& value) const;
    bool getSubsystemId(Infra::CString& value) const;
    bool getVendorId(Infra::CString& value) const;
    bool getsubRevision(Infra::CString& value) const;

private:
    friend struct CameraDestory;
    explicit CInternalUsbInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfo(impl) {}
    ~CInternalUsbInterfaceInfo() = default;
};

class CInternalCamera;

/// A CameraLink port, a CameraLink capture card, or the interface of the cameras behind one. For a port, it also
/// chooses the frame grabber's board type and topology, which it writes into the interface's record, and passes the
/// board operations on to the stream of a camera behind the port.
class QX_API CInternalCLInterfaceInfo : public CInternalInterfaceInfo {
public:
    using Camera = Memory::TSharedPtr<CInternalCamera>;

    bool getDescription(Infra::CString& value) const;
    bool getDeviceId(Infra::CString& value) const;
    bool getPortId(Infra::CString& value) const;
    bool getVendorName(Infra::CString& value) const;

    /// typeNoBoard until a board type is set.
    CLBoardTypes::EInterfaceType getInterfaceType();
    /// Writes the family's text as "board type"; a number outside every family writes an empty text. Always true.
    bool setInterfaceType(Camera& camera, CLBoardTypes::EInterfaceType type);
    /// False, with nothing written, for a topology that is not known.
    bool setEuresysTopology(Camera& camera, CLBoardTypes::EEuresysTopology topology);

    // The camera's stream answers these, for its own board type.
    bool getParamValue(Camera& camera, CLBoardTypes::EParamName name, unsigned int& value) const;
    bool setParamValue(Camera& camera, CLBoardTypes::EParamName name, unsigned int value);
    bool setBoardConfig(Camera& camera, unsigned short first, unsigned short second, Infra::CString& file);
    /// Sends the fields that the stored board type uses, and zeros for the others.
    bool setBoardConfigEx(Camera& camera, CLBoardTypes::_InterfaceInfo& config);

private:
    friend struct CameraDestory;
    explicit CInternalCLInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfo(impl) {}
    ~CInternalCLInterfaceInfo() = default;

    std::mutex m_mutex; ///< guards m_boardType
    CLBoardTypes::EInterfaceType m_boardType = CLBoardTypes::typeNoBoard;
};

class CTLStreamWrap;

/// The last step of setBoardConfigEx, once the camera's stream wrapper is found: the fields of the configuration that
/// the board type uses, sent to the stream that the wrapper holds.
bool sendBoardConfigEx(const CTLStreamWrap& wrap, int32_t boardType, const CLBoardTypes::_InterfaceInfo& config);

/// The interface of PCIe cameras.
class QX_API CInternalPCIeInterfaceInfo : public CInternalInterfaceInfo {
private:
    friend struct CameraDestory;
    explicit CInternalPCIeInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfo(impl) {}
    ~CInternalPCIeInterfaceInfo() = default;
};

/// An interface of a GenTL producer.
class QX_API CInternalGenTLInterfaceInfo : public CInternalInterfaceInfo {
public:
    bool getDescription(Infra::CString& value) const;
    bool getInterfaceID(Infra::CString& value) const;
    bool getVendorName(Infra::CString& value) const;

    // Features of the producer interface, reached through the stream of channel 0 of a camera behind it, which is
    // made when the camera is open and has none yet. Only the GenTL stream knows any.
    bool getDoubleFeatureValue(Memory::TSharedPtr<CInternalCamera>& camera, Infra::CString name, double& value) const;
    bool getIntFeatureValue(Memory::TSharedPtr<CInternalCamera>& camera, Infra::CString name, uint32_t& value) const;
    bool setDoubleFeatureValue(Memory::TSharedPtr<CInternalCamera>& camera, Infra::CString name, double value);
    bool setIntFeatureValue(Memory::TSharedPtr<CInternalCamera>& camera, Infra::CString name, uint32_t value);

private:
    friend struct CameraDestory;
    explicit CInternalGenTLInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfo(impl) {}
    ~CInternalGenTLInterfaceInfo() = default;
};

/// A CoaXPress capture card, or the interface of the cameras behind one.
class QX_API CInternalCXPCaptureCardInterfaceInfo : public CInternalInterfaceInfo {
public:
    explicit CInternalCXPCaptureCardInterfaceInfo(InterfaceInfoImpl* impl) : CInternalInterfaceInfo(impl) {}

    bool getDescription(Infra::CString& value) const;
    bool getDeviceId(Infra::CString& value) const;
    bool getInterfaceID(Infra::CString& value) const;
    bool getPortId(Infra::CString& value) const;
    bool getVendorName(Infra::CString& value) const;
};

} // namespace Korva::GenICam
