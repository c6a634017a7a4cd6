#pragma once

#include "core/registry/InterfaceTable.h"
#include "core/registry/InternalSystem.h"

namespace Korva::GenICam {

class CTLDeviceWrap;

/// What one discovery replaces: the cameras of a technology or, for GigE Vision, those of one mode and target address.
struct Scope {
    uint32_t technology = 0;
    uint32_t mode = DiscoveryTypes::discoveryBroadcast;
    std::string address = {};

    auto operator<=>(const Scope&) const = default;
};

struct CameraEntry {
    CInternalSystem::CameraPtr camera;
    Memory::TSharedPtr<CTLDeviceWrap> device;

    /// Also true for a camera that was lost while open, and may come back.
    bool isOpen() const;
    /// Open, or held by someone who will open it again.
    bool isInUse() const;
};

/// By camera key.
using CameraMap = std::map<std::string, CameraEntry>;

/// The cameras and interfaces that the discoveries so far have left. It has no lock: a discovery changes a copy, which
/// then takes the place of the one that lookups read.
class CCatalog {
public:
    using CameraPtr = CInternalSystem::CameraPtr;
    using CameraList = CInternalSystem::CameraList;

    CCatalog();

    const CInterfaceTable& interfaces(uint32_t technology) const { return m_interfaces.at(technology); }
    const CameraMap& cameras(const Scope& scope) const;

    /// Every camera object, those included that share their key with one of another scope.
    std::vector<CameraEntry> everyCamera() const;
    /// Those of one technology, and of one GigE Vision mode, for every target address.
    std::vector<CameraEntry> everyCamera(uint32_t technology, uint32_t mode) const;

    void setInterfaces(uint32_t technology, CInterfaceTable interfaces);
    void setCameras(const Scope& scope, CameraMap cameras);

    /// Ranks the cameras that share a key: those of the GigE Vision mode that was just searched, if any, and then the
    /// scopes in their order. A lookup finds the first that is open at that moment, or else the first.
    void rebuildIndex(std::optional<uint32_t> searchedMode);

    void writeToTrace() const;

    CameraPtr getCamera(const std::string& key) const;
    void getCameraPtrAll(CameraList& cameras) const;
    bool getCameraListByInterface(const CInternalInterfaceInfo* interface, CameraList& cameras) const;

    template <class Record>
    Memory::TSharedPtr<Record> getInterfaceInfoByCamera(uint32_t technology, const CameraPtr& camera) const
    {
        const InterfaceRecord* record = findInterfaceOf(technology, camera);
        return record ? std::get<Memory::TSharedPtr<Record>>(*record) : Memory::TSharedPtr<Record>();
    }

    template <class Record>
    bool getInterfaceInfoList(uint32_t technology, CInternalSystem::List<Record>& list) const
    {
        for (const InterfaceRecord& record : interfaces(technology).records())
            list.push_back(std::get<Memory::TSharedPtr<Record>>(record));
        return true;
    }

private:
    const InterfaceRecord* findInterfaceOf(uint32_t technology, const CameraPtr& camera) const;
    void traceScopes(const char* heading, uint32_t technology, uint32_t firstMode, uint32_t lastMode) const;

    std::map<uint32_t, CInterfaceTable> m_interfaces;
    std::map<Scope, CameraMap> m_scopes;
    std::map<std::string, std::vector<CameraEntry>> m_index;
};

} // namespace Korva::GenICam
