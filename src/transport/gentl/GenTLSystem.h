#pragma once

#include "transport/common/Component.h"
#include "transport/contract/TLInfo.h"
#include "transport/contract/TLInterface.h"
#include "transport/contract/TLSystem.h"
#include "transport/gentl/GenTL.h"

#include <atomic>
#include <mutex>
#include <string>

namespace Korva::KRGenTL {

/// The bridge as a whole: the path of the producer that the application named, and the producer's system module.
class CGenTLSystem final : public TComponent<ITLSystem> {
public:
    static CGenTLSystem& instance();

    /// The one object outlives its users.
    void destroy() override {}

    /// Loads the producer of the path set, initialises its library and opens its system module.
    bool initSystem() override;
    /// Closes the producer and unloads it. Refused while one of its devices is connected, whose threads still call it.
    bool unInitSystem() override;

    /// Initialises the loaded producer's library, unless it already is, and opens its system module.
    bool openProducer();

    /// 0 when the path is the one held, else 1 and it is held.
    int setCtiPath(const std::string& path);
    std::string getCtiPath() const;
    GenTL::TL_HANDLE getTLHandle() const { return m_hTL; }
    void setTLHandle(GenTL::TL_HANDLE handle) { m_hTL = handle; }
    /// For a discovery that may open the system module anew, under the mutex of the open devices.
    std::atomic<GenTL::TL_HANDLE>& tlHandle() { return m_hTL; }

private:
    CGenTLSystem() : TComponent("GenTLVisionSystem") {}
    friend struct SystemHolder;

    std::atomic<GenTL::TL_HANDLE> m_hTL = nullptr;
    mutable std::mutex m_pathMutex;
    std::string m_ctiPath;
};

/// Registers the bridge's five factories under the class id "GenTLVision". A second call changes nothing.
void registerGenTLFactories();

/// Appends one record for each interface of the loaded producer that has a standard transport type, and lists them
/// again for the bridge's device discovery.
void getGenTLInterfaceInfo(std::vector<CTLInfo>& interfaces);

/// Whether the producer of that path may replace the loaded one: no device of the loaded one may be open, or opening.
/// The caller holds the mutex of the open devices.
bool mayChangeProducer();

/// Closes the producer handle of a GenTL interface object; other objects are left alone.
void releaseGenTLInterface(const TLInterfacePtr& interface);

/// Names the producer: loads it when the path differs from the one held. Returns the outcome of the loading, or true
/// when nothing changed.
bool switchGenTLProducer(const std::string& path);

} // namespace Korva::KRGenTL
