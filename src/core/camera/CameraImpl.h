#pragma once

#include "core/camera/CardCamera.h"
#include "core/camera/ClosingWatchers.h"
#include "core/camera/Description.h"
#include "core/camera/InternalCamera.h"
#include "core/camera/TLDeviceWrap.h"
#include "core/camera/UartWindow.h"
#include "qxsdk/infra/Timer.h"

#include <atomic>
#include <mutex>

namespace GenApi {
class CChunkAdapter;
class CEventAdapterGEV;
} // namespace GenApi

namespace Korva::GenICam {

/// The body of a camera. Operations that CInternalCamera has too are documented there.
///
/// Lock order: m_connectionMutex, a stream source's grab lock, m_chunkMutex, the parameter manager's locks or
/// m_adapterMutex, the node map's lock. A camera behind a GigE card takes its m_connectionMutex before the card's event
/// gate and m_connectionMutex, and the card never waits for a camera behind it.
/// m_descriptionMutex, m_retirementMutex and m_geometryMutex are held only to read or replace what they guard.
/// The event gate is shut before any of them.
class CInternalCamera::Impl {
public:
    enum EExtendData : uint32_t { extendChunkData = 0, extendEventData = 1 };

    Impl(uint32_t technologyNumber, const KRGenTL::TLInterfacePtr& interface,
         const Memory::TWeakPtr<CTLDeviceWrap>& device);
    ~Impl();

    // For the rest of the core. None of these talks to the device, or waits for a connect.

    Memory::TWeakPtr<CTLDeviceWrap> getTLDevice() const { return m_deviceWrap; }
    KRGenTL::TLInterfacePtr getTLInterface() const { return m_pTLInterface; }
    const Memory::TSharedPtr<CTransportLayer>& getTransportLayer() const { return m_transportLayer; }
    /// Null until a description has been loaded; it outlasts a disconnect.
    NodeMapPtr getNodeMap() const;

    /// Lets the features read from a frame's chunks, or from event records without their GVCP header. What they need is
    /// copied, so `data` is free again on return. Bad data is reported as the last error. Does nothing while closed.
    void attachExtendBuffer(EExtendData kind, const uint8_t* data, uint64_t size);
    /// Hold this from attaching a frame's chunks until the last of their values is read.
    [[nodiscard]] std::unique_lock<std::mutex> lockChunkData() { return std::unique_lock(m_chunkMutex); }

    /// Advances the polling clocks of the features, if polling is switched on. A failure is reported as the last error.
    void pollParameters(int64_t elapsedMs);

    /// While the result lives, no discovery drops or replaces this camera, even if it is closed, silent or
    /// misaddressed.
    [[nodiscard]] std::shared_ptr<void> hold() const { return m_holders; }
    bool isHeld() const { return m_holders.use_count() > 1; }
    /// While the result lives, "Width", "Height" and "PixelFormat" cannot be written, as under "TLParamsLocked": for a
    /// grab whose frames take the camera's geometry. A grab of this camera holds it until the camera's streams close
    /// (as at its close or its connect); a grab of the card that it is behind, which the camera's close does not end,
    /// until that grab ends.
    [[nodiscard]] std::shared_ptr<void> holdGeometry(bool byPartner) const;
    bool isGeometryHeld() const;

    // CameraConnection.cpp

    bool connect(ECameraAccessPermission permission);
    EConnectOutcome establish(ECameraAccessPermission permission, ConnectionNumber* number = nullptr);
    bool disConnect();
    bool giveUp(ConnectionNumber number);
    bool holds(ConnectionNumber number);
    bool isConnected(bool live);
    bool isHeldByApplication();
    /// While the result lives, the camera is neither connected nor disconnected by another thread: a stream channel
    /// opens and a grab starts only on a camera whose connect has ended. Taken before a stream source's grab lock.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> holdConnection()
    {
        return std::unique_lock(m_connectionMutex);
    }
    /// See CInternalCamera::watchClosings().
    [[nodiscard]] std::shared_ptr<void> watchClosings(CClosingWatchers::Watcher watcher)
    {
        return m_closingWatchers.watch(std::move(watcher));
    }
    /// For a discovery that would drop or replace the camera. False if it is open, held or being opened;
    /// otherwise it can never be opened again, and may be dropped. Does not wait for a connect.
    bool retireUnlessOpen();

    // For a GigE capture card, on behalf of the camera behind it whose body is `camera`.

    /// Before the camera connects: connects the card unless it is connected, and makes the camera a user of the
    /// connection. False, with the card not connected, when that fails.
    bool useConnection(const Impl& camera);
    /// Connects the card anew, for the users that it has.
    bool renewConnection();
    /// The camera no longer uses the card: if it was the last user, the card is disconnected.
    void leaveConnection(const void* camera);

    // CameraDescription.cpp

    bool getDefXMLFilename(Infra::CString& fileName);
    bool downLoadGenICamXML(const char* path);

    // CameraConfigFile.cpp

    int saveDeviceCfg(const char* path);
    int loadDeviceCfg(const char* path, Infra::TVector<Infra::CString>& failedFeatures, bool applyPersistentIp);

    // CameraImpl.cpp

    ECameraType getType() const { return static_cast<ECameraType>(m_cameraType); }
    int getInterfaceType() const { return static_cast<int>(m_cameraType); }
    Infra::CString getName();
    Infra::CString getKey();
    Infra::CString getVendorName();
    Infra::CString getModelName();
    Infra::CString getSerialNumber();
    Infra::CString getDeviceVersion();
    Infra::CString getManufactureInfo();
    Infra::CString getInterfaceName();
    bool getDevInfo(stCardInterfaceInfo& card);

    bool forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway);
    bool getAnswerTimeout(uint16_t& timeout);
    bool setAnswerTimeout(uint16_t timeout);
    bool getHeartbeatIntervel(uint16_t& interval);
    bool setHeartbeatIntervel(uint16_t interval);
    bool getInternalAccessPermission(ECameraAccessPermission& permission);
    bool getTransmissionType(_STRANSMISSION_TYPE& transmission);
    int setTransmissionType(const _STRANSMISSION_TYPE& transmission);
    bool isDriverInstalled(bool& installed);

    bool getDeviceNetInfo(uint32_t& ipAddress, uint32_t& subnetMask, uint32_t& gateway);
    bool syncCaptureCardNetInfo(uint32_t& cameraIp, uint32_t& cardIp, uint32_t& gvcpPort, uint32_t& gvspPort);

    uint64_t readUserPrivateData(void* buffer, uint64_t length);
    uint64_t writeUserPrivateData(const void* buffer, uint64_t length);
    uint64_t readUARTData(void* buffer, uint64_t length) { return m_uart.readExtendData(buffer, length); }
    uint64_t writeUARTData(const void* buffer, uint64_t length) { return m_uart.writeExtendData(buffer, length); }

    bool getRecordLogInfo(uint32_t wanted, uint8_t** data, uint32_t& length);
    bool recordLogSwitch(uint8_t on);
    bool recordLogCmd(const Infra::CString& command);
    bool setBadPointInfo(const Infra::TVector<SBadPointInfo>& points);

    ECameraDiscoveryMethod getCameraDiscoveryMethod() const { return m_discoveryMethod; }
    void setCameraDiscoveryMethod(ECameraDiscoveryMethod method) { m_discoveryMethod = method; }
    void setPollingTimeUpdateParamSwitch(bool on) { m_bPollingUpdateParam = on; }

private:
    using ConnectionLock = std::unique_lock<std::recursive_mutex>;

    /// So many failed connects in a row are logged as errors; a reconnect loop then goes quiet.
    static constexpr int ConnectLogBudget = 3;

    /// Empty, with "camera offline" reported, when the device is gone.
    Memory::TSharedPtr<CTLDeviceWrap> lockDevice(DUzEre::CallSite site = {}) const;
    std::shared_ptr<const DescriptionFile> getDescriptionFile() const;

    // The steps of connect() and disConnect(), which hold m_connectionMutex.
    /// What establish() does, but for the users of a card. `lock` holds m_connectionMutex once.
    EConnectOutcome open(ECameraAccessPermission permission, ConnectionLock& lock);
    /// disConnect(), or with `mine` giveUp().
    bool release(const ConnectionNumber* mine);
    /// giveUp() of a connection that is no longer there: it was closed, or another has been made since.
    bool leaveGoneConnection(CTLDeviceWrap& device);
    /// Once the camera is closed: leaves the connection of the GigE card before it.
    void leaveCardUnlessConnected();
    /// A GigE card, after an open that failed: the application no longer uses a connection that the open closed.
    void forgetClosedApplication();
    void logConnectBegin(int priority, DUzEre::CallSite site = {});
    bool connectDevice(CTLDeviceWrap& device, ECameraAccessPermission permission);
    bool finishConnect(CTLDeviceWrap& device, const Memory::TSharedPtr<CInternalCamera>& camera);
    /// False, with "camera offline" reported, for a camera that has been retired. A connect that has begun holds the
    /// camera in the registry until it ends: a connect that abandons another lets go of the lock meanwhile.
    bool beginOpening();
    void endOpening();
    bool loadGenICamXML(CTLDeviceWrap& device);
    /// The node map for the file: the present one if the bytes are the same, or else a new one, not yet in m_nodeMap.
    NodeMapPtr adoptDescription(DescriptionFile file);
    void createAdapters(const GenApi::CNodeMapRef& nodeMap);
    /// Registers the chunk ports of the node map with the port, on the timer's thread while connect goes on.
    void startChunkWalk(const NodeMapPtr& nodeMap);
    void destroyAdapters();
    void startClockMaster();
    void stopClockMaster();
    bool openStream();
    /// Disconnects, and keeps the last error. Lets go of the lock for a while.
    void abandonConnect(CTLDeviceWrap& device, ConnectionLock& lock);
    /// Whether a connect is one of those that wait for the camera, which try on the thread where they are told.
    bool isWaitersTry() const;
    /// The device's event gate must be shut.
    bool closeDevice(CTLDeviceWrap& device);
    void releaseConnection();
    /// Once the device's streams are closed, the grabs on them hold nothing.
    void closeAllStreams();

    const uint32_t m_cameraType;
    const KRGenTL::TLInterfacePtr m_pTLInterface;
    const Memory::TWeakPtr<CTLDeviceWrap> m_deviceWrap;
    const Memory::TSharedPtr<CTransportLayer> m_transportLayer;
    const std::shared_ptr<void> m_holders = std::make_shared<char>();
    mutable std::mutex m_geometryMutex;
    std::shared_ptr<void> m_geometryHolders = std::make_shared<char>(); ///< replaced as the streams close
    const std::shared_ptr<void> m_partnerGeometryHolders = std::make_shared<char>();
    CUartWindow m_uart;

    std::atomic<bool> m_bPollingUpdateParam = false;
    std::atomic<ECameraDiscoveryMethod> m_discoveryMethod = discoveryMethodDefault;

    std::recursive_mutex m_connectionMutex;
    int m_connectLogBudget = ConnectLogBudget;
    bool m_usesClockMaster = false;
    bool m_abandoned = false; ///< the device is open, but its connect failed and is about to close it
    /// Of the connection that stands (see establish()); 0 once it is closed, or while only the cameras behind a card
    /// use the card's.
    ConnectionNumber m_connectionNumber = 0;
    CClosingWatchers m_closingWatchers;
    /// Behind a GigE card: the card, from the open of this camera to its close, whose connection it uses.
    Memory::TSharedPtr<CInternalCamera> m_card;
    /// A GigE card: who uses its connection.
    CCardUsers m_cardUsers;

    std::mutex m_retirementMutex;
    int m_openings = 0; ///< the connects under way
    bool m_retired = false;

    mutable std::mutex m_descriptionMutex;
    std::shared_ptr<const DescriptionFile> m_descriptionFile;
    NodeMapPtr m_nodeMap; ///< built from m_descriptionFile; null when that is unusable

    std::mutex m_chunkMutex;
    std::mutex m_adapterMutex;
    std::unique_ptr<GenApi::CChunkAdapter> m_pChunkAdapter;
    std::unique_ptr<GenApi::CEventAdapterGEV> m_pEventAdapter;

    /// Runs the chunk walk. Last, so that it is stopped before anything that a walk may use goes.
    Infra::CTimer m_timer{"Timer"};
};

} // namespace Korva::GenICam
