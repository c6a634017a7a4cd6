#pragma once

#include "core/registry/InternalSystem.h"
#include "core/registry/Technology.h"
#include "qxsdk/component/ComPtr.h"
#include "transport/contract/TLInfo.h"
#include "transport/contract/TLInterface.h"
#include "transport/contract/TLSystem.h"

#include <functional>

namespace Korva::GenICam {

/// Appends one record for each interface that the machine has of a technology.
using InterfaceLister =
    std::function<void(std::vector<KRGenTL::CTLInfo>& interfaces, const CInternalSystem::_IdentifierInfo& identifier)>;

/// Registers the factories of every stack, and initialises their system objects.
void startStacks();
void stopStacks();

/// Empty when no stack has the class id.
Component::TComPtr<KRGenTL::ITLSystem> createTLSystemComponent(const char* classId);

/// The interfaces of a technology, with a warning when there are none. A technology without a stack has none.
std::vector<KRGenTL::CTLInfo> findInterface(const Technology& technology,
                                            const CInternalSystem::_IdentifierInfo& identifier);

/// GenTL: closes the producer handle of an interface of the bridge; other interfaces are left alone.
void closeGenTLInterface(const KRGenTL::TLInterfacePtr& interface);
/// GenTL: names the producer, which is loaded when the path differs from the one held. False when it failed to load.
bool changeGenTLProducer(const std::string& path);

/// For tests that bring a stack of their own: replaces a technology's enumeration. An empty lister restores it.
void installInterfaceLister(uint32_t technologyNumber, InterfaceLister lister);

} // namespace Korva::GenICam
