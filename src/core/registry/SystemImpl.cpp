#include "core/registry/SystemImpl.h"

#include "core/acquisition/InternalStreamSource.h"
#include "core/camera/InternalAssistant.h"
#include "core/camera/InternalCamera.h"
#include "core/camera/TLDeviceWrap.h"
#include "core/events/EventFactory.h"
#include "core/registry/CardPairing.h"
#include "core/registry/Discovery.h"
#include "core/registry/ProducerSwitch.h"
#include "core/registry/Stacks.h"

#include <future>
#include <utility>

namespace Korva::GenICam {
namespace {

/// Side by side, so that cameras that have fallen silent hold up the exit once, and not one after another.
void prepareForExit(const std::vector<CameraEntry>& cameras)
{
    std::vector<std::future<void>> preparations;
    for (const CameraEntry& entry : cameras) {
        if (entry.isOpen()) {
            preparations.push_back(
                std::async(std::launch::async | std::launch::deferred, [&] { entry.device->prepareForExit(); }));
        }
    }
    for (const auto& preparation : preparations)
        preparation.wait();
}

} // namespace

CInternalSystem::Impl::Impl()
{
    CEventFactory::getInstance();
}

bool CInternalSystem::Impl::discovery(const Request& request, CameraList& cameras)
{
    if (m_down)
        return false;

    const std::lock_guard oneAtATime(m_discoveryMutex);
    CInternalAssistant::clearCache();
    if (request.identifier)
        m_identifierInfo = *request.identifier;
    // A producer is replaced only while nothing of the loaded one is in use; the search runs in any case.
    if (request.producer && clearGenTLIFHandle(*catalog(), *request.producer))
        changeGenTLProducer(*request.producer);

    CDiscovery run(*catalog(), {request.mode, request.modeInfo, m_identifierInfo});
    bool anySucceeded = false;
    for (const uint32_t number : request.technologies) {
        for (const CameraPtr& camera : run.search(technology(number)))
            cameras.push_back(camera);
        const bool succeeded = run.succeeded(technology(number));
        anySucceeded = anySucceeded || succeeded;
        if (!succeeded)
            warnFailure(request.warning, number);
    }
    CCatalog next = run.finish(request.mask, cameras);
    // Before the catalog, so that a camera that it adds is found behind its card at once. One that stays keeps its
    // card.
    CCardKeyMap& cards = CCardKeyMap::getInstance();
    cards.replace(pairCards(next, cards.getIfAndDevKeyMap()));
    return publish(std::move(next)) && anySucceeded;
}

void CInternalSystem::Impl::warnFailure(Request::Warning warning, uint32_t number)
{
    static constexpr const char* names[] = {"typeNic", "typeUsb3", "typeCL", "typePCIe"};
    if (warning == Request::Warning::byNumber)
        QX_LOG_WARN("Discovery all type interface failed, interfaceType:%u", number);
    else if (warning == Request::Warning::byName && number < std::size(names))
        QX_LOG_WARN("Discovery %s interface failed", names[number]);
}

bool CInternalSystem::Impl::publish(CCatalog next)
{
    const std::lock_guard lock(m_catalogMutex);
    if (m_down)
        return false;
    std::swap(m_catalog, next); // the parameter outlives the lock, and takes the old catalog with it
    return true;
}

CCatalog CInternalSystem::Impl::withdrawCatalog()
{
    const std::lock_guard lock(m_catalogMutex);
    return std::exchange(m_catalog, {});
}

void CInternalSystem::Impl::shutDown()
{
    // A running discovery is not waited for, since exit may have been called on its very thread, by a signal handler.
    if (m_down.exchange(true))
        return;

    const std::vector<CameraEntry> cameras = catalog()->everyCamera();
    prepareForExit(cameras);

    // Events end first, so that no subscriber restarts what is stopped next. Stopping a stream still looks cameras up
    // and sets their features. Once the catalog is withdrawn, no camera can be opened again.
    CEventFactory::getInstance()->shutdown();
    CInternalStreamSource::stopAll();
    const CCatalog last = withdrawCatalog();
    for (const CameraEntry& entry : last.everyCamera())
        entry.camera->disConnect();
    stopStacks();
    m_loadMonitor.stop();
}

} // namespace Korva::GenICam
