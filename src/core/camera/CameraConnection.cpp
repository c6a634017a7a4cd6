// The camera body: connecting and disconnecting.

#include "core/Errors.h"
#include "core/acquisition/InternalStreamSource.h"
#include "core/acquisition/StreamSourceManager.h"
#include "core/camera/CameraImpl.h"
#include "core/camera/CardCamera.h"
#include "core/events/EventFactory.h"
#include "core/parameters/ParameterManager.h"
#include "core/registry/Technology.h"
#include "qxsdk/infra/Error.h"
#include "transport/contract/TLErrors.h"

#include <atomic>
#include <optional>

namespace Korva::GenICam {
namespace {

/// So that a number names one connection of one camera: a holder may meet the successor of its camera.
std::atomic<CInternalCamera::ConnectionNumber> lastConnectionNumber = 0;

} // namespace

bool CInternalCamera::Impl::connect(ECameraAccessPermission permission)
{
    return establish(permission) != EConnectOutcome::failed;
}

CInternalCamera::EConnectOutcome CInternalCamera::Impl::establish(ECameraAccessPermission permission,
                                                                  ConnectionNumber* number)
{
    ConnectionLock lock(m_connectionMutex);
    EConnectOutcome outcome = open(permission, lock);
    if (outcome == EConnectOutcome::failed) {
        forgetClosedApplication();
        leaveCardUnlessConnected();
        return outcome;
    }
    // The application takes a card's connection that only the cameras behind the card used, and keeps it whatever
    // they do.
    if (!m_cardUsers.addApplication() && m_cardUsers.hasCameras())
        outcome = EConnectOutcome::made;
    // Whoever makes a connection, also one over a lost one, it is no longer that of a holder before: each has its own
    // number, which only a holder is told.
    if (outcome == EConnectOutcome::made) {
        m_connectionNumber = ++lastConnectionNumber;
        if (number)
            *number = m_connectionNumber;
    }
    return outcome;
}

CInternalCamera::EConnectOutcome CInternalCamera::Impl::open(ECameraAccessPermission permission, ConnectionLock& lock)
{
    logConnectBegin(m_connectLogBudget > 0 ? DUzEre::priorityInfo : DUzEre::priorityTrace);

    const auto device = lockDevice();
    if (!device)
        return EConnectOutcome::failed;
    if (!std::exchange(m_abandoned, false) && device->isConnected(true))
        return EConnectOutcome::alreadyConnected;
    // Until the connect ends, no discovery drops or replaces the camera, not even one that cannot reach the device
    // because this connect holds it.
    if (!beginOpening())
        return EConnectOutcome::failed;
    struct Opening {
        Impl& camera;
        ~Opening() { camera.endOpening(); }
    } const opening{*this};

    // What a connection that was lost has left behind.
    const Infra::CString key = device->getKey();
    closeAllStreams();
    destroyAdapters();
    CParameterManager::getInstance()->removeNodes(key.c_str());

    const auto camera = findRegisteredCamera(key.c_str());
    if (!camera)
        return EConnectOutcome::failed;

    const Technology& kind = technology(m_cameraType);
    if (kind.isBehindGigECard() && !joinCardNetwork(*camera, m_card))
        return EConnectOutcome::failed;
    if (!connectDevice(*device, permission))
        return EConnectOutcome::failed;

    if (!finishConnect(*device, camera)) {
        abandonConnect(*device, lock);
        return EConnectOutcome::failed;
    }
    // Before any grab can start on the new connection.
    CInternalStreamSource::restoreAfterConnect(camera);
    return EConnectOutcome::made;
}

bool CInternalCamera::Impl::finishConnect(CTLDeviceWrap& device, const Memory::TSharedPtr<CInternalCamera>& camera)
{
    if (!loadGenICamXML(device))
        return QX_FAIL(CoreError::Refused, "load xml fail");
    startClockMaster();

    const Technology& kind = technology(m_cameraType);
    if (kind.role == Role::CardCamera && !kind.isBehindGigECard())
        adoptCardParameterLock(camera);
    if (!kind.hasStream)
        logPcieLink(camera);

    const bool connected = !kind.hasStream || openStream();
    QX_LOG_INFO("end, SerialNumber=[%s]!", device.getSerialNumber().c_str());
    return connected;
}

bool CInternalCamera::Impl::beginOpening()
{
    const std::lock_guard lock(m_retirementMutex);
    if (m_retired)
        return QX_FAIL(CoreError::Offline, "camera offline");
    ++m_openings;
    return true;
}

void CInternalCamera::Impl::endOpening()
{
    const std::lock_guard lock(m_retirementMutex);
    --m_openings;
}

bool CInternalCamera::Impl::retireUnlessOpen()
{
    const std::lock_guard lock(m_retirementMutex);
    m_retired = m_openings == 0 && !isHeld() && !isConnected(false);
    return m_retired;
}

bool CInternalCamera::Impl::disConnect()
{
    return release(nullptr);
}

bool CInternalCamera::Impl::giveUp(ConnectionNumber number)
{
    return release(&number);
}

bool CInternalCamera::Impl::release(const ConnectionNumber* mine)
{
    const auto device = lockDevice();
    if (!device)
        return false;

    const CEventGate::Closure noEvents(*device->eventGate());
    const ConnectionLock lock(m_connectionMutex);
    if (mine && (*mine == 0 || *mine != m_connectionNumber))
        return leaveGoneConnection(*device);
    m_cardUsers.removeApplication();
    // The application's connection is given up, also where the cameras behind a card go on using the card.
    m_connectionNumber = 0;
    if (m_cardUsers.hasCameras()) {
        // Cut now, the open or the grab of a camera behind the card would fail halfway, or silently.
        QX_LOG_INFO("capture card(%s) is used by a camera behind it. keep the connection until the camera closes.",
                    device->getKey().c_str());
        return true;
    }
    const bool closed = closeDevice(*device);
    leaveCardUnlessConnected();
    return closed;
}

bool CInternalCamera::Impl::leaveGoneConnection(CTLDeviceWrap& device)
{
    if (device.isConnected(false)) {
        QX_LOG_INFO("the camera is connected by another. leave that connection. SerialNumber=[%s]",
                    device.getSerialNumber().c_str());
        return true;
    }
    // As a disconnect of a closed camera, which the device refuses.
    QX_LOG_INFO("the camera has been closed by another. nothing to disconnect. SerialNumber=[%s]",
                device.getSerialNumber().c_str());
    return false;
}

void CInternalCamera::Impl::leaveCardUnlessConnected()
{
    if (!m_card)
        return;
    if (const auto device = m_deviceWrap.lock(); device && device->isConnected(false))
        return;
    const int reason = Infra::getLastError();
    std::exchange(m_card, {})->impl().leaveConnection(this);
    Infra::setLastError(reason);
}

bool CInternalCamera::Impl::useConnection(const Impl& camera)
{
    ConnectionLock lock(m_connectionMutex);
    if (!isConnected(true)) {
        // A camera that keeps failing to connect, as one that its handle tries to get back, connects the card on each
        // try: the line is told for the first try since the camera was last closed.
        QX_LOG(camera.m_connectLogBudget == ConnectLogBudget ? DUzEre::priorityError : DUzEre::priorityTrace,
               "capture card(%s) not connect.start connect capture card.", getKey().c_str());
        const ConnectionNumber renewed = m_connectionNumber;
        const EConnectOutcome outcome = open(accessPermissionControl, lock);
        if (outcome == EConnectOutcome::failed) {
            forgetClosedApplication();
            return false;
        }
        // A lost connection that the application held is renewed for it, as by renewConnection(); any other is new.
        if (outcome == EConnectOutcome::made)
            m_connectionNumber = m_cardUsers.hasApplication() && renewed ? renewed : ++lastConnectionNumber;
    }
    m_cardUsers.addCamera(&camera);
    return true;
}

bool CInternalCamera::Impl::renewConnection()
{
    const auto device = lockDevice();
    if (!device)
        return false;
    // Close and open are one step to the other users: a holder's close that came between them would find its
    // connection gone, give up nothing, and leave the connection made anew to nobody.
    std::optional<CEventGate::Closure> noEvents(std::in_place, *device->eventGate());
    ConnectionLock lock(m_connectionMutex);
    const ConnectionNumber renewed = m_connectionNumber;
    closeDevice(*device);
    // The events of the new connection reach its subscribers as those of any other.
    noEvents.reset();
    const EConnectOutcome outcome = open(accessPermissionControl, lock);
    // The same users have the connection anew, and a holder among them goes on holding it.
    if (outcome == EConnectOutcome::made)
        m_connectionNumber = renewed;
    else if (outcome == EConnectOutcome::failed)
        forgetClosedApplication();
    return outcome != EConnectOutcome::failed;
}

void CInternalCamera::Impl::forgetClosedApplication()
{
    // The open that failed closed the connection that the application held: its holder gives up nothing, and the next
    // connection is that of whoever makes it, which the cameras behind the card then close with their own close.
    if (m_connectionNumber == 0)
        m_cardUsers.removeApplication();
}

void CInternalCamera::Impl::leaveConnection(const void* camera)
{
    const auto device = lockDevice();
    if (!device)
        return;
    const CEventGate::Closure noEvents(*device->eventGate());
    const ConnectionLock lock(m_connectionMutex);
    if (!m_cardUsers.removeCamera(camera) || m_cardUsers.any())
        return;
    const Infra::CString key = device->getKey();
    QX_LOG_INFO("capture card(%s) has no camera connected any more. disconnect capture card.", key.c_str());
    closeDevice(*device);
}

bool CInternalCamera::Impl::closeDevice(CTLDeviceWrap& device)
{
    // Once a connection that stood, also a lost one, is closed, whoever waits for the camera may take it; so too once
    // another's connect that failed halfway is, since a waiter that looked meanwhile found the camera connected. The
    // close of a closed camera frees nothing, and a waiter's own tries, made on the thread that tells it, would tell it
    // once more on each.
    const struct Told {
        Impl& camera;
        const bool ended;
        ~Told()
        {
            if (ended)
                camera.m_closingWatchers.tell(camera.m_deviceWrap);
        }
    } told{*this, device.isConnected(false) && (!m_abandoned || !isWaitersTry())};
    m_connectLogBudget = ConnectLogBudget;
    m_abandoned = false;

    const bool wasConnected = device.isConnected(true);
    if (wasConnected)
        QX_LOG_INFO("begin, SerialNumber=[%s]!", device.getSerialNumber().c_str());

    closeAllStreams();
    if (!device.disConnect()) {
        // A camera that does not answer is closed all the same, and no later call will succeed.
        if (!device.isConnected(false)) {
            stopClockMaster();
            m_connectionNumber = 0;
        }
        if (wasConnected)
            QX_LOG_ERROR("end, SerialNumber=[%s]! (Device disConnect failed!)", device.getSerialNumber().c_str());
        return false;
    }
    m_connectionNumber = 0;
    releaseConnection();

    if (wasConnected)
        QX_LOG_INFO("end, SerialNumber=[%s]!", device.getSerialNumber().c_str());
    return true;
}

bool CInternalCamera::Impl::forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway)
{
    const auto device = lockDevice();
    if (!device)
        return false;
    // A GigE Vision device refuses the force while it is connected.
    if (!technology(m_cameraType).isBehindGigECard())
        return device->forceIpAddress(ipAddress, subnetMask, gateway);

    // The device behind the card disconnects for the force and connects itself again after it, new handle and all,
    // but a camera is more than its device: its card's network, its stream channel and its description. So the
    // camera is closed around the force, and opened anew if it was open; a grab would lose its stream under it.
    const CEventGate::Closure noEvents(*device->eventGate());
    const ConnectionLock lock(m_connectionMutex);
    if (CStreamSourceManager::getInstance()->isGrabbing(m_deviceWrap))
        return QX_FAIL(CoreError::Grabbing, "force ip failed, camera is grabbing. SerialNumber=[%s]",
                       device->getSerialNumber().c_str());
    const bool wasConnected = device->isConnected(false);
    // The connection that is made anew after the force is that of the holder of the one before.
    const ConnectionNumber holder = m_connectionNumber;
    uint32_t permission = accessPermissionOpen;
    device->getInternalAccessPermission(permission);
    if (permission == accessPermissionOpen)
        permission = accessPermissionControl;

    closeDevice(*device);
    const bool forced = device->forceIpAddress(ipAddress, subnetMask, gateway);
    const int reason = Infra::getLastError();
    // What the device connected by itself is closed again: a closed camera stays closed, and an open one opens anew.
    closeDevice(*device);
    if (wasConnected && !connect(static_cast<ECameraAccessPermission>(permission)))
        QX_LOG_ERROR("connect again after the forced address failed, SerialNumber=[%s]!",
                     device->getSerialNumber().c_str());
    else if (wasConnected)
        m_connectionNumber = holder;
    leaveCardUnlessConnected();
    if (!forced)
        Infra::setLastError(reason);
    return forced;
}

bool CInternalCamera::Impl::isConnected(bool live)
{
    const auto device = lockDevice();
    return device && device->isConnected(live);
}

bool CInternalCamera::Impl::holds(ConnectionNumber number)
{
    const ConnectionLock lock(m_connectionMutex);
    return number != 0 && number == m_connectionNumber && isConnected(true);
}

bool CInternalCamera::Impl::isHeldByApplication()
{
    const ConnectionLock lock(m_connectionMutex);
    return m_cardUsers.hasApplication() && isConnected(false);
}

void CInternalCamera::Impl::logConnectBegin(int priority, DUzEre::CallSite site)
{
    QX_LOG_AT(site, priority, "begin! Vendor=[%s], Model=[%s], SerialNumber=[%s], Version=[%s]",
              getVendorName().c_str(), getModelName().c_str(), getSerialNumber().c_str(), getDeviceVersion().c_str());
}

bool CInternalCamera::Impl::connectDevice(CTLDeviceWrap& device, ECameraAccessPermission permission)
{
    const bool quiet = m_connectLogBudget == 0;
    if (technology(m_cameraType).connectsWithPermission ? device.connect(permission) : device.connect()) {
        if (quiet)
            logConnectBegin(DUzEre::priorityInfo);
        return true;
    }

    const bool inUse = Infra::getLastError() == KRGenTL::TLError::DeviceInUse;
    QX_LOG(quiet ? DUzEre::priorityTrace : DUzEre::priorityError, "connect fail! camera key : [%s]",
           device.getKey().c_str());
    if (quiet)
        return false;

    --m_connectLogBudget;
    return inUse ? QX_FAIL(CoreError::AlreadyOpened, "the camera has been opened")
                 : QX_FAIL(CoreError::Unknown, "unknow error");
}

bool CInternalCamera::Impl::openStream()
{
    Memory::TWeakPtr<CTLStreamWrap> stream;
    if (CStreamSourceManager::getInstance()->getTLStream(m_deviceWrap, m_cameraType, stream, 0))
        return true;
    QX_LOG_ERROR("get stream failed, disconnect camera!");
    return false;
}

void CInternalCamera::Impl::abandonConnect(CTLDeviceWrap& device, ConnectionLock& lock)
{
    const int reason = Infra::getLastError();

    // The event thread of a lost connection may still run, and its subscriber may connect or disconnect meanwhile.
    m_abandoned = true;
    lock.unlock();
    const CEventGate::Closure noEvents(*device.eventGate());
    lock.lock();
    if (m_abandoned)
        closeDevice(device);

    Infra::setLastError(reason);
}

bool CInternalCamera::Impl::isWaitersTry() const
{
    return CEventFactory::getInstance()->isConnectionThread(m_deviceWrap);
}

void CInternalCamera::Impl::startClockMaster()
{
    // The adapter counts its users, so each start that succeeded is matched by one stop, and no other is.
    if (!m_usesClockMaster && m_pTLInterface)
        m_usesClockMaster = m_pTLInterface->enablePTP(true);
}

void CInternalCamera::Impl::stopClockMaster()
{
    if (std::exchange(m_usesClockMaster, false))
        m_pTLInterface->enablePTP(false);
}

std::shared_ptr<void> CInternalCamera::Impl::holdGeometry(bool byPartner) const
{
    if (byPartner)
        return m_partnerGeometryHolders;
    const std::lock_guard lock(m_geometryMutex);
    return m_geometryHolders;
}

bool CInternalCamera::Impl::isGeometryHeld() const
{
    if (m_partnerGeometryHolders.use_count() > 1)
        return true;
    const std::lock_guard lock(m_geometryMutex);
    return m_geometryHolders.use_count() > 1;
}

void CInternalCamera::Impl::closeAllStreams()
{
    CStreamSourceManager::getInstance()->CloseCameraAllStream(m_deviceWrap);
    auto fresh = std::make_shared<char>();
    const std::lock_guard lock(m_geometryMutex);
    m_geometryHolders = std::move(fresh);
}

void CInternalCamera::Impl::releaseConnection()
{
    // A walk that has not run yet leaves the readers of the port the map that they had.
    m_timer.stopAndWait();
    m_transportLayer->cancelChunkRebuild();
    stopClockMaster();
    CParameterManager::getInstance()->removeOwnNodes(getKey().c_str(), this);
    destroyAdapters();
}

} // namespace Korva::GenICam
