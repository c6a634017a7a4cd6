#pragma once

#include "core/registry/InterfaceInfo.h"
#include "core/registry/Technology.h"
#include "qxsdk/memory/SharedPtr.h"

#include <map>
#include <optional>
#include <variant>

namespace Korva::GenICam {

using InterfaceRecord =
    std::variant<Memory::TSharedPtr<CInternalGigEInterfaceInfo>, Memory::TSharedPtr<CInternalUsbInterfaceInfo>,
                 Memory::TSharedPtr<CInternalCLInterfaceInfo>, Memory::TSharedPtr<CInternalPCIeInterfaceInfo>,
                 Memory::TSharedPtr<CInternalGenTLInterfaceInfo>,
                 Memory::TSharedPtr<CInternalCXPCaptureCardInterfaceInfo>>;

/// The interfaces that one discovery listed for one technology.
class CInterfaceTable {
public:
    explicit CInterfaceTable(const Technology& technology) : m_technology(&technology) {}

    /// Enters an interface with the record that `previous` has for it, or else a new one. A repetition is refused.
    void add(const KRGenTL::CTLInfo& info, const KRGenTL::TLInterfacePtr& interface, const CInterfaceTable& previous);

    /// Null when the interface is not listed.
    const InterfaceRecord* find(const KRGenTL::CTLInfo& info) const;

    std::vector<InterfaceRecord> records() const;

private:
    using Key = std::vector<std::string>;

    /// Compares as many values as both keys have.
    struct KeyOrder {
        bool operator()(const Key& left, const Key& right) const;
    };

    struct Entry {
        KRGenTL::CTLInfo info;
        InterfaceRecord record;
    };

    std::optional<Key> keyOf(const KRGenTL::CTLInfo& info, const char* purpose) const;
    const InterfaceRecord* findIgnoringBoardChoices(const KRGenTL::CTLInfo& info) const;

    const Technology* m_technology;
    std::map<Key, Entry, KeyOrder> m_entries;
};

} // namespace Korva::GenICam
