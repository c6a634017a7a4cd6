// The camera body: its description file, and the node map and adapters that are made from it.

#include "core/Errors.h"
#include "core/camera/CameraImpl.h"
#include "core/parameters/ParameterManager.h"
#include "core/registry/Technology.h"
#include "genapi/GenApi.h"

#include <fstream>

namespace Korva::GenICam {

bool CInternalCamera::Impl::loadGenICamXML(CTLDeviceWrap& device)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    Infra::CString name;
    if (!device.downLoadXML(data, size, name))
        return QX_FAIL(CoreError::Offline, "camera offline");
    if (!data)
        return false;

    const bool loaded = reportingExceptions([&] {
        const NodeMapPtr nodeMap = adoptDescription({name.str(), std::string(data, data + size)});
        nodeMap->_Connect(m_transportLayer.get(), technology(m_cameraType).portName);
        createAdapters(*nodeMap);
        {
            const std::lock_guard lock(m_descriptionMutex);
            m_nodeMap = nodeMap;
        }
        startChunkWalk(nodeMap);
    });
    if (loaded)
        QX_LOG_TRACE("load device XML success");
    return loaded;
}

void CInternalCamera::Impl::startChunkWalk(const NodeMapPtr& nodeMap)
{
    constexpr unsigned WalkTimeoutMs = 60000;

    // A walk of the last connection would put back the map of its own nodes.
    m_timer.stopAndWait();
    m_transportLayer->beginChunkRebuild();
    const auto walk = [port = m_transportLayer, weakMap = std::weak_ptr(nodeMap)](uint32_t) {
        const NodeMapPtr map = weakMap.lock();
        if (!map)
            return port->cancelChunkRebuild();
        // A map that cannot be walked has no chunk ports.
        CTransportLayer::ChunkMap chunks;
        reportingExceptions([&] { chunks = findChunkFeatures(*map); });
        port->setChunkNodes(std::move(chunks));
    };
    if (!m_timer.start(walk, 0, 0, 0, WalkTimeoutMs))
        walk(0);
}

NodeMapPtr CInternalCamera::Impl::adoptDescription(DescriptionFile file)
{
    const auto adopted = std::make_shared<const DescriptionFile>(std::move(file));

    // Parsing is the expensive step of a connect, and a reconnect rarely brings another description.
    NodeMapPtr previous = getNodeMap();
    const bool unchanged = previous && m_descriptionFile->bytes == adopted->bytes;
    {
        const std::lock_guard lock(m_descriptionMutex);
        m_descriptionFile = adopted;
        if (unchanged)
            return previous;
        m_nodeMap.reset();
    }

    // Another thread may have opened features of the old map since this connect began.
    CParameterManager::getInstance()->removeNodes(getKey().c_str());
    previous.reset();
    return buildNodeMap(*adopted, m_transportLayer);
}

void CInternalCamera::Impl::createAdapters(const GenApi::CNodeMapRef& nodeMap)
{
    const ChunkLayout layout = technology(m_cameraType).chunkLayout;
    if (layout == ChunkLayout::None)
        return;

    const std::lock_guard lock(m_adapterMutex);
    if (layout == ChunkLayout::GigEVision)
        m_pChunkAdapter = std::make_unique<GenApi::CChunkAdapterGEV>(nodeMap);
    else
        m_pChunkAdapter = std::make_unique<GenApi::CChunkAdapterU3V>(nodeMap);
    m_pEventAdapter = std::make_unique<GenApi::CEventAdapterGEV>(nodeMap);
}

void CInternalCamera::Impl::destroyAdapters()
{
    const std::lock_guard chunkLock(m_chunkMutex);
    const std::lock_guard adapterLock(m_adapterMutex);

    // The node map stays, and must not show this connection's last frame to the next one.
    if (m_pChunkAdapter)
        reportingExceptions([&] { m_pChunkAdapter->DetachBuffer(); });
    m_pChunkAdapter.reset();
    m_pEventAdapter.reset();
}

NodeMapPtr CInternalCamera::Impl::getNodeMap() const
{
    const std::lock_guard lock(m_descriptionMutex);
    return m_nodeMap;
}

std::shared_ptr<const DescriptionFile> CInternalCamera::Impl::getDescriptionFile() const
{
    const std::lock_guard lock(m_descriptionMutex);
    return m_descriptionFile;
}

void CInternalCamera::Impl::attachExtendBuffer(EExtendData kind, const uint8_t* data, uint64_t size)
{
    if (!data || size == 0)
        return;

    const std::lock_guard lock(m_adapterMutex);
    reportingExceptions([&] {
        if (kind == extendChunkData && m_pChunkAdapter)
            m_pChunkAdapter->AttachBuffer(data, static_cast<int64_t>(size));
        else if (kind == extendEventData && m_pEventAdapter)
            m_pEventAdapter->DeliverMessage(data, static_cast<uint32_t>(size));
    });
}

void CInternalCamera::Impl::pollParameters(int64_t elapsedMs)
{
    if (!m_bPollingUpdateParam)
        return;
    if (const NodeMapPtr nodeMap = getNodeMap())
        reportingExceptions([&] { nodeMap->_Poll(elapsedMs); });
}

bool CInternalCamera::Impl::getDefXMLFilename(Infra::CString& fileName)
{
    const auto file = getDescriptionFile();
    if (!file || file->name.empty())
        return QX_FAIL(CoreError::Refused, "m_defXmlFileName is empty");
    fileName = file->name;
    return true;
}

bool CInternalCamera::Impl::downLoadGenICamXML(const char* path)
{
    QX_LOG_INFO("begin! filename:[%s]", path ? path : "(null)");

    const auto file = getDescriptionFile();
    if (!file || !path) {
        return reportFailure({}, DUzEre::priorityWarn, CoreError::Refused,
                             "should connect first before downloadXML or aFullFilename==NULL.");
    }

    std::ofstream out(path, std::ios::binary);
    if (!out)
        return reportFailure({}, DUzEre::priorityWarn, CoreError::File, "open destFile [%s] fail.", path);
    out.write(file->bytes.data(), static_cast<std::streamsize>(file->bytes.size()));
    out.close();
    if (!out)
        return reportFailure({}, DUzEre::priorityWarn, CoreError::File, "write destFile [%s] fail.", path);

    QX_LOG_INFO("end! filename:[%s]", path);
    return true;
}

} // namespace Korva::GenICam
