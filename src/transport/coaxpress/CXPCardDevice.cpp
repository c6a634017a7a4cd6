/*
 * Connects one card port, loads its XML description and binds the card stream that delivers its
 * frames. Connecting opens the port through the protocol, lists the device among the connected
 * ones and then reads the description; a failure there undoes the earlier steps. Disconnecting
 * closes the stream's buffers before the port. Register access depends on the opened flag, while
 * the connected flag is set only after the description has loaded.
 */
#include "transport/coaxpress/CXPCardDevice.h"

#include "transport/coaxpress/CXPCardStream.h"
#include "transport/coaxpress/CXPConnected.h"
#include "transport/coaxpress/CXPPort.h"

namespace Korva::KRGenTL {

namespace {

constexpr uint32_t CardTechnology = 8;

} // namespace

CXPCaptureCardDevice::CXPCaptureCardDevice(const CTLInfo& info, TLInterfacePtr parent)
    : CXPDeviceBase("CXPCaptureCardVisionDevice", info, CardTechnology), m_pInterface(std::move(parent))
{}

CXPCaptureCardDevice::~CXPCaptureCardDevice()
{
    unbind(bindStream({}));
    if (m_bConnected || m_bOpened)
        disConnect();
}

bool CXPCaptureCardDevice::connect()
{
    if (m_bConnected && m_bOpened) {
        if (!m_pCmdProtocol->isLost())
            return true;
        // The handles of a card that was pulled out are gone with it: the port is connected anew.
        disConnect();
    }
    // The same ID serves the protocol and the map of connected devices, so disConnect must use it
    // again to undo both entries.
    const std::string deviceId = information().value("Device ID");
    if (deviceId.empty()) {
        QX_LOG_ERROR("get device id error");
        return false;
    }
    uint32_t present = 0;
    if (!m_pCmdProtocol->connectDevice(deviceId, present)) {
        QX_LOG_ERROR("connect to device[%s] error.", deviceId.c_str());
        return false;
    }
    QX_LOG_INFO("device ID:%s exitFlag:%u", deviceId.c_str(), present);
    m_bCameraPresent = present != 0;
    connectedCXPDeviceMap().insertConnectedDevInfo(deviceId, information());
    // Set before the description is read, while m_bConnected waits until the end, so isConnected
    // stays false if loading fails.
    m_bOpened = true;
    if (!getXMLDescription()) {
        QX_LOG_ERROR("get XML Description fail.");
        // The port is closed again, so that the card is neither held open nor hidden from discovery.
        m_bOpened = false;
        m_pCmdProtocol->disConnectDevice(deviceId);
        connectedCXPDeviceMap().eraseConnectedDevInfo(deviceId);
        return false;
    }
    m_bConnected = true;
    return true;
}

// The source depends on what connectDevice found: with no camera the XML comes from the interface
// handle, with a camera from the port's hSim handle. A missing handle or empty data fails the
// connection.
bool CXPCaptureCardDevice::getXMLDescription()
{
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    const std::string portKey = key();
    void* hIF = nullptr;
    const std::optional<CXPPortHandles> handles = CXPPort::handlesOf(portKey, &hIF);
    const int port = splitCXPKey(portKey).value_or(CXPKey{}).port;
    std::vector<uint8_t> data;
    if (!m_bCameraPresent) {
        if (!hIF)
            return false;
        data =
            CXPPort::readDescription([&](void* buffer, size_t* size) { return proxy.qw_get_xml(hIF, 0, buffer, size); },
                                     CXPPort::cardDescription, port);
    } else {
        if (!handles || !handles->hSim)
            return false;
        data = CXPPort::readDescription(
            [&](void* buffer, size_t* size) { return proxy.qw_sim_get_xml(handles->hSim, 0, buffer, size); },
            CXPPort::cardCameraDescription, port);
    }
    if (data.empty())
        return false;
    setDescription(std::move(data));
    return true;
}

bool CXPCaptureCardDevice::disConnect()
{
    if (!m_bConnected && !m_bOpened)
        return false;
    // Both flags fall before anything is closed, so hasAccess already refuses while the handles
    // go. A second call then returns false at the top.
    m_bConnected = false;
    m_bOpened = false;
    clearDescription();
    // The stream's buffers go before the data stream that they were announced to.
    if (const TLStreamPtr stream = boundStream()) {
        if (auto* cardStream = dynamic_cast<CXPCaptureCardStream*>(stream.get()))
            cardStream->closeBuffers();
    }
    const std::string deviceId = information().value("Device ID");
    if (deviceId.empty()) {
        QX_LOG_ERROR("get device id error");
        return false;
    }
    m_pCmdProtocol->disConnectDevice(deviceId);
    connectedCXPDeviceMap().eraseConnectedDevInfo(deviceId);
    return true;
}

bool CXPCaptureCardDevice::isConnected(bool strict)
{
    // The plain check reads one flag, so a card that was pulled out still counts as connected
    // until disConnect; the strict check also asks the protocol whether the card is lost.
    return strict ? m_bConnected && m_bOpened && !m_pCmdProtocol->isLost() : m_bConnected.load();
}

bool CXPCaptureCardDevice::attachState(StateProc)
{
    return false;
}

bool CXPCaptureCardDevice::detachState(StateProc, bool)
{
    return false;
}

bool CXPCaptureCardDevice::attachEvent(EventProc)
{
    return false;
}

bool CXPCaptureCardDevice::detachEvent(EventProc, bool)
{
    return false;
}

bool CXPCaptureCardDevice::attachStreamEvent(StreamEventProc)
{
    return false;
}

bool CXPCaptureCardDevice::detachStreamEvent(StreamEventProc, bool)
{
    return false;
}

bool CXPCaptureCardDevice::openStreamChannel(const TLStreamPtr& stream, uint16_t channel)
{
    if (!checkChannel(channel))
        return false;
    auto* cardStream = dynamic_cast<CXPCaptureCardStream*>(stream.get());
    // The cast also gives null for an empty pointer, so a wrong or missing stream is refused
    // before the bound one is replaced.
    if (!cardStream)
        return QX_FAIL(TLError::OpenStreamChannel, "the stream is not of a CoaXPress card");
    // The earlier stream is let go before the new one gets the device. If the same stream is
    // opened twice, the other order would leave it without a device.
    unbind(bindStream(stream));
    cardStream->setDevice(this);
    cardStream->init();
    return true;
}

void CXPCaptureCardDevice::unbind(const TLStreamPtr& stream)
{
    // A stream that outlives its device must not reach it.
    if (auto* cardStream = dynamic_cast<CXPCaptureCardStream*>(stream.get()))
        cardStream->setDevice(nullptr);
}

bool CXPCaptureCardDevice::closeStreamChannel(const TLStreamPtr&)
{
    // The argument is not compared: whichever stream is bound is let go, and with none bound the
    // call still succeeds.
    unbind(bindStream({}));
    return true;
}

bool CXPCaptureCardDevice::read(uint64_t address, void* buffer, uint32_t length)
{
    // The key is passed on each call, so no port handle is kept in this class.
    return m_pCmdProtocol->readReg(key(), address, buffer, length);
}

bool CXPCaptureCardDevice::write(uint64_t address, const void* buffer, uint32_t length)
{
    return m_pCmdProtocol->writeReg(key(), address, buffer, length);
}

} // namespace Korva::KRGenTL
