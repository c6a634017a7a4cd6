#include "core/registry/InterfaceTable.h"

#include "core/registry/CameraDestory.h"
#include "log/Log.h"

#include <algorithm>
#include <string_view>

namespace Korva::GenICam {

using namespace KRGenTL;

namespace {

/// The entries of a CameraLink port's record that the application writes, through the port's board view: its camera
/// keeps the port object whose record holds them, while each discovery lists the port as the stack first gave it.
constexpr std::string_view BoardChoices[] = {"board type", "euresys board topology"};

template <class Record>
InterfaceRecord makeRecord(const TLInterfacePtr& interface)
{
    return CameraDestory::make<Record>(new InterfaceInfoImpl(interface));
}

InterfaceRecord makeInterfaceInfo(InterfaceClass interfaceClass, const TLInterfacePtr& interface)
{
    switch (interfaceClass) {
    case InterfaceClass::GigE: return makeRecord<CInternalGigEInterfaceInfo>(interface);
    case InterfaceClass::Usb: return makeRecord<CInternalUsbInterfaceInfo>(interface);
    case InterfaceClass::CL: return makeRecord<CInternalCLInterfaceInfo>(interface);
    case InterfaceClass::PCIe: return makeRecord<CInternalPCIeInterfaceInfo>(interface);
    case InterfaceClass::GenTL: return makeRecord<CInternalGenTLInterfaceInfo>(interface);
    case InterfaceClass::CXP: return makeRecord<CInternalCXPCaptureCardInterfaceInfo>(interface);
    case InterfaceClass::None: break;
    }
    return {};
}

} // namespace

bool CInterfaceTable::KeyOrder::operator()(const Key& left, const Key& right) const
{
    const auto [ours, theirs] = std::ranges::mismatch(left, right);
    return ours != left.end() && theirs != right.end() && *ours < *theirs;
}

std::optional<CInterfaceTable::Key> CInterfaceTable::keyOf(const CTLInfo& info, const char* purpose) const
{
    if (m_technology->interfaceIdentity != InterfaceIdentity::Adapter) {
        Key values;
        for (const auto& [name, value] : info.entries())
            values.push_back(value);
        return values;
    }

    std::string mac;
    std::string address;
    if (!info.getMetaValue(InfoKey::Mac, mac)) {
        QX_LOG_ERROR("Get mac addr failed, can't %s gige interface info!", purpose);
        return std::nullopt;
    }
    if (!info.getMetaValue(InfoKey::IpAddress, address)) {
        QX_LOG_ERROR("Get ip addr failed, can't add gige interface info!");
        return std::nullopt;
    }
    return Key{mac + "&" + address};
}

void CInterfaceTable::add(const CTLInfo& info, const TLInterfacePtr& interface, const CInterfaceTable& previous)
{
    const auto key = keyOf(info, "add");
    if (!key)
        return;

    if (m_entries.contains(*key)) {
        const bool isAdapter = m_technology->interfaceIdentity == InterfaceIdentity::Adapter;
        const std::string detail =
            isAdapter ? " MAC[" + info.value(InfoKey::Mac) + "] IP[" + info.value(InfoKey::IpAddress) + "]" : "";
        QX_LOG_ERROR("Add %s interface info failed, already exist!%s", m_technology->labels.record, detail.c_str());
        return;
    }

    const InterfaceRecord* known = previous.find(info);
    m_entries.emplace(*key, Entry{info, known ? *known : makeInterfaceInfo(m_technology->interfaceClass, interface)});
}

const InterfaceRecord* CInterfaceTable::find(const CTLInfo& info) const
{
    if (m_technology->interfaceIdentity == InterfaceIdentity::ValuesButBoardChoices)
        return findIgnoringBoardChoices(info);

    const auto key = keyOf(info, "query");
    const auto entry = key ? m_entries.find(*key) : m_entries.end();
    if (entry == m_entries.end())
        return nullptr;
    if (m_technology->interfaceIdentity == InterfaceIdentity::Adapter && entry->second.info != info) {
        QX_LOG_INFO("Run here meaning network card info modified by someone!");
        return nullptr;
    }
    return &entry->second.record;
}

const InterfaceRecord* CInterfaceTable::findIgnoringBoardChoices(const CTLInfo& info) const
{
    const auto agrees = [&](const CTLInfo::Entry& stored) {
        return std::ranges::find(BoardChoices, stored.first) != std::end(BoardChoices) ||
               stored.second == info.value(stored.first);
    };
    for (const auto& [key, entry] : m_entries) {
        if (std::ranges::all_of(entry.info.entries(), agrees))
            return &entry.record;
    }
    return nullptr;
}

std::vector<InterfaceRecord> CInterfaceTable::records() const
{
    std::vector<InterfaceRecord> records;
    for (const auto& [key, entry] : m_entries)
        records.push_back(entry.record);
    return records;
}

} // namespace Korva::GenICam
