/*
 * Opens the producer's system module, lists its interfaces for discovery, and closes or replaces
 * the producer. Control runs from the path to loading, then to GCInitLib and TLOpen; the resulting
 * handle in m_hTL is what the listing works with, and a null one means that no system module is
 * open. Closing takes the reverse order: interface handles, system module, library, unloading. A
 * switch of producer chains the closing and the opening, with the path as the test of whether
 * anything has to happen.
 */
#include "transport/gentl/GenTLSystem.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"
#include "transport/common/Factories.h"
#include "transport/gentl/GenTLDevice.h"
#include "transport/gentl/GenTLFrameBuffer.h"
#include "transport/gentl/GenTLInterface.h"
#include "transport/gentl/GenTLLists.h"
#include "transport/gentl/GenTLProxy.h"
#include "transport/gentl/GenTLStream.h"
#include "transport/gentl/GenTLTools.h"

#include <array>

namespace Korva::KRGenTL {

using namespace GenTL;

namespace {

constexpr char ClassId[] = "GenTLVision";
constexpr uint64_t UpdateTimeoutMs = 500;

GenTLProxy& producer()
{
    return GenTLProxy::getInstance();
}

// Pairs a command with its spelling, since the log lines name the query that failed or answered.
struct InfoQuery {
    TL_INFO_CMD command;
    const char* name;
};

// These answers are read into a character buffer. The numeric ones have their own table because
// they are read into a uint32_t, so a command must stand in the table that fits its answer.
constexpr InfoQuery TextQueries[] = {
    {TL_INFO_ID, "TL_INFO_ID"},
    {TL_INFO_VENDOR, "TL_INFO_VENDOR"},
    {TL_INFO_MODEL, "TL_INFO_MODEL"},
    {TL_INFO_VERSION, "TL_INFO_VERSION"},
    {TL_INFO_TLTYPE, "TL_INFO_TLTYPE"},
    {TL_INFO_NAME, "TL_INFO_NAME"},
    {TL_INFO_PATHNAME, "TL_INFO_PATHNAME"},
    {TL_INFO_DISPLAYNAME, "TL_INFO_DISPLAYNAME"},
};

constexpr InfoQuery NumberQueries[] = {
    {TL_INFO_CHAR_ENCODING, "TL_INFO_CHAR_ENCODING"},
    {TL_INFO_GENTL_VER_MAJOR, "TL_INFO_GENTL_VER_MAJOR"},
    {TL_INFO_GENTL_VER_MINOR, "TL_INFO_GENTL_VER_MINOR"},
};

/// For the log only: what the producer says of itself.
void logProducerInformation()
{
    // Buffer, size and type are set up anew for each query: GCGetInfo takes the buffer's size in
    // `size` and writes the length of the answer back, so a reused variable would shrink the room
    // for the next text. A failed query is only logged and the rest still run.
    for (const InfoQuery& query : TextQueries) {
        char text[256] = {};
        size_t size = sizeof text;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        if (const GC_ERROR result = producer().GCGetInfo(query.command, &type, text, &size); result != GC_ERR_SUCCESS) {
            QX_LOG_TRACE("GCGetInfo %s fail. eRet:[%d]", query.name, result);
        } else {
            // Ends the text even if the producer filled all 256 bytes without a terminator; at
            // most 255 characters are kept.
            text[sizeof text - 1] = '\0';
            QX_LOG_TRACE("%s:[%s] dataType:[%d]", query.name, text, type);
        }
    }
    for (const InfoQuery& query : NumberQueries) {
        uint32_t value = 0;
        size_t size = sizeof value;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        if (const GC_ERROR result = producer().GCGetInfo(query.command, &type, &value, &size); result != GC_ERR_SUCCESS)
            QX_LOG_TRACE("GCGetInfo %s fail. eRet:[%d]", query.name, result);
        else
            QX_LOG_TRACE("%s:[%u] dataType:[%d]", query.name, value, type);
    }
}

/// One text of an interface; empty when the producer does not give it, which is logged at `failurePriority`.
std::optional<std::string> interfaceText(TL_HANDLE system, const char* id, INTERFACE_INFO_CMD command,
                                         int failurePriority = DUzEre::priorityTrace)
{
    char text[256] = {};
    size_t size = sizeof text;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    if (const GC_ERROR result = producer().TLGetInterfaceInfo(system, id, command, &type, text, &size);
        result != GC_ERR_SUCCESS) {
        QX_LOG(failurePriority, "TLGetInterfaceInfo failed. eRet:[%d]", result);
        return std::nullopt;
    }
    text[sizeof text - 1] = '\0';
    return std::string(text);
}

// The vendor of the producer itself, not of one interface, so every record of a listing is given
// it. A failed query yields an empty text and does not keep the interface from being listed.
std::string producerVendor()
{
    char text[256] = {};
    size_t size = sizeof text;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    if (const GC_ERROR result = producer().GCGetInfo(TL_INFO_VENDOR, &type, text, &size); result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("TLGetInterfaceInfo failed. eRet:[%d]", result);
        return {};
    }
    text[sizeof text - 1] = '\0';
    QX_LOG_TRACE("TL_INFO_VENDOR:[%s]", text);
    return text;
}

/// The transport types whose interfaces are listed; an empty type passes as well.
bool isStandardType(const std::string& type)
{
    // A case-sensitive substring search rather than a comparison of whole words: "CXP" is found at
    // offset 20 and passes, as does a fragment such as "PCI", while "CLHS" is not found and is
    // left out.
    return std::string_view("GEV, U3V, PCIE, CL, CXP").find(type) != std::string_view::npos;
}

struct SystemFactory final : TFactory<ITLSystem> {
    using TFactory::TFactory;
    // Hands out the one shared object instead of a new one; its destroy() does nothing, so a user
    // of the factory cannot end it for the others.
    ITLSystem* create() override { return &CGenTLSystem::instance(); }
};

} // namespace

// The constructor of CGenTLSystem is private and befriends this struct, which is how the object
// can be built inside a wrapper. It stands outside the unnamed namespace because the friend
// declaration names a struct of the enclosing one.
struct SystemHolder {
    CGenTLSystem system;
};

CGenTLSystem& CGenTLSystem::instance()
{
    static NeverDestroyed<SystemHolder> holder;
    return holder->system;
}

// Only stores the path and loads nothing. The result tells switchGenTLProducer() whether the
// producer has to be replaced.
int CGenTLSystem::setCtiPath(const std::string& path)
{
    const std::lock_guard lock(m_pathMutex);
    if (path == m_ctiPath)
        return 0;
    m_ctiPath = path;
    return 1;
}

std::string CGenTLSystem::getCtiPath() const
{
    const std::lock_guard lock(m_pathMutex);
    return m_ctiPath;
}

bool CGenTLSystem::initSystem()
{
    // Works on a copy, so m_pathMutex is not held while the library loads.
    const std::string path = getCtiPath();
    QX_LOG_TRACE("initSystem() CtiPath:%s", path.c_str());
    if (!producer().loadGenTL(path) || !producer().isValid())
        return false;
    return openProducer();
}

bool CGenTLSystem::openProducer()
{
    // GC_ERR_RESOURCE_IN_USE means that the library is already initialised, as after an earlier
    // attempt whose TLOpen failed. Accepting it lets a later call go on to open the system module.
    if (const GC_ERROR result = producer().GCInitLib(); result != GC_ERR_SUCCESS && result != GC_ERR_RESOURCE_IN_USE) {
        QX_LOG_ERROR("GCInitLib fail. eRet:[%d]", result);
        return false;
    }
    QX_LOG_TRACE("GCInitLib success");
    TL_HANDLE system = nullptr;
    const GC_ERROR result = producer().TLOpen(&system);
    QX_LOG_INFO("TLOpen m_hTL:%lld", handleNumber(system));
    if (result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("TLOpen fail. eRet:[%d]", result);
        return false;
    }
    // Stored only once TLOpen has succeeded, so a failed attempt leaves the handle as it was and
    // the next listing can try again.
    m_hTL = system;
    QX_LOG_TRACE("TLOpen success");
    logProducerInformation();
    return true;
}

bool CGenTLSystem::unInitSystem()
{
    QX_LOG_TRACE("unInitSystem()");
    OpenGenTLDevices& open = openGenTLDevices();
    // Held to the end of the function: mayChangeProducer() requires it, and the count of open
    // devices that it checks must still hold while the producer is closed and unloaded.
    const std::lock_guard lock(open.mutex);
    if (!mayChangeProducer())
        return false;
    // Interfaces are modules below the system module, so their handles go before TLClose.
    closeEveryInterfaceHandle();
    // Without an open system module there is nothing to close, and the library is unloaded
    // directly. If TLClose fails, the handle is kept and the library stays loaded, so that the
    // call can be repeated.
    if (TL_HANDLE system = m_hTL; system != nullptr) {
        QX_LOG_INFO("TLClose m_hTL:%lld", handleNumber(system));
        if (const GC_ERROR result = producer().TLClose(system); result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("TLClose fail. eRet:[%d]", result);
            return false;
        }
        QX_LOG_INFO("TLClose success");
        // Cleared before GCCloseLib, so the closed handle is not used again even if that call
        // fails.
        m_hTL = nullptr;
        if (const GC_ERROR result = producer().GCCloseLib(); result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("GCCloseLib fail. eRet:[%d]", result);
            return false;
        }
        QX_LOG_INFO("GCCloseLib success");
    }
    producer().unloadGenTL();
    return true;
}

bool mayChangeProducer()
{
    if (openGenTLDevices().count == 0)
        return true;
    QX_LOG_WARN("devices are connected!");
    return false;
}

void registerGenTLFactories()
{
    registerFactories<SystemFactory, TInterfaceFactory<CGenTLInterface>, TDeviceFactory<CGenTLDevice>,
                      TStreamFactory<CGenTLStream>, TFrameBufferFactory<CGenTLFrameBuffer>>(ClassId);
}

void getGenTLInterfaceInfo(std::vector<CTLInfo>& interfaces)
{
    if (!producer().isValid()) {
        QX_LOG_ERROR("GenTLProxy is not valid");
        return;
    }
    // A producer whose library or system module failed to open is given another chance by each listing.
    if (CGenTLSystem::instance().getTLHandle() == nullptr)
        CGenTLSystem::instance().openProducer();
    TL_HANDLE system = CGenTLSystem::instance().getTLHandle();
    if (system == nullptr) {
        QX_LOG_ERROR("TL Handle is NULL");
        return;
    }
    GenTLInterfaceList& list = genTLInterfaceList();
    {
        // Emptied before the producer is asked, so a listing that fails below leaves no entries of
        // an earlier one. The caller's vector is not cleared. The mutex is taken only around each
        // change of the list, not during the calls into the producer.
        const std::lock_guard lock(list.mutex);
        list.entries.clear();
    }
    // GenTL requires this update before the interfaces are counted or addressed by index. The null
    // argument leaves out the "changed" flag, as the list is rebuilt either way.
    if (const GC_ERROR result = producer().TLUpdateInterfaceList(system, nullptr, UpdateTimeoutMs);
        result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("TLUpdateInterfaceList failed. eRet:[%d]", result);
        return;
    }
    uint32_t count = 0;
    if (const GC_ERROR result = producer().TLGetNumInterfaces(system, &count); result != GC_ERR_SUCCESS) {
        QX_LOG_ERROR("TLGetNumInterfaces failed. eRet:[%d]", result);
        return;
    }
    QX_LOG_TRACE("Get %u interface.", count);
    for (uint32_t index = 0; index < count; ++index) {
        char id[512] = {};
        size_t size = sizeof id;
        if (const GC_ERROR result = producer().TLGetInterfaceID(system, index, id, &size); result != GC_ERR_SUCCESS) {
            QX_LOG_ERROR("TLGetInterfaceID failed. eRet:[%d]", result);
            continue;
        }
        id[sizeof id - 1] = '\0';
        QX_LOG_TRACE("InterfaceId:%s.", id);
        // Logged as an error, unlike the texts below, because an interface without a readable type
        // is skipped. The display name and the identifier serve the log alone, and failing to read
        // them drops nothing.
        const std::optional<std::string> type = interfaceText(system, id, INTERFACE_INFO_TLTYPE, DUzEre::priorityError);
        if (!type)
            continue;
        QX_LOG_TRACE("INTERFACE_INFO_TLTYPE:[%s]", type->c_str());
        if (!isStandardType(*type))
            continue;
        if (const auto name = interfaceText(system, id, INTERFACE_INFO_DISPLAYNAME))
            QX_LOG_TRACE("INTERFACE_INFO_DISPLAYNAME:[%s]", name->c_str());
        if (const auto identifier = interfaceText(system, id, INTERFACE_INFO_ID))
            QX_LOG_TRACE("INTERFACE_INFO_ID:[%s]", identifier->c_str());
        const CTLInfo record{{GenTLKey::InterfaceId, id}, {GenTLKey::VendorName, producerVendor()}};
        interfaces.push_back(record);
        const std::lock_guard lock(list.mutex);
        list.entries.push_back({record, {}});
    }
}

void releaseGenTLInterface(const TLInterfacePtr& interface)
{
    // The cast yields null for an empty pointer as well as for an object of another kind, so
    // neither needs a check by the caller.
    if (auto* gentl = dynamic_cast<CGenTLInterface*>(interface.get()))
        gentl->setIFHandle(nullptr);
}

bool switchGenTLProducer(const std::string& path)
{
    CGenTLSystem& system = CGenTLSystem::instance();
    const std::string former = system.getCtiPath();
    if (system.setCtiPath(path) == 0)
        return true;
    if (!system.unInitSystem()) {
        // Puts the former path back because the old producer is still loaded. With "a.cti" held
        // and a device connected, a switch to "b.cti" fails here; without this step the next
        // request for "b.cti" would find it already held and report success without loading it.
        system.setCtiPath(former);
        return false;
    }
    return system.initSystem();
}

} // namespace Korva::KRGenTL
