#include "transport/contract/TLInfo.h"

#include "foundation/infra/Print.h"
#include "log/Log.h"
#include "qxsdk/infra/Error.h"
#include "transport/contract/TLErrors.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

std::string missingNameText(const std::string& name)
{
    return "aName(" + name + ") not exist\n";
}

bool fail(int code, const std::string& text)
{
    Infra::setErrMsg(code, text.c_str());
    Infra::setLastError(code);
    return false;
}

bool warnAndFail(int code, const std::string& text, DUzEre::CallSite site = {})
{
    QX_LOG_AT(site, DUzEre::priorityWarn, "%s", text.c_str());
    return fail(code, text);
}

} // namespace

void CTLInfo::addMeta(std::string name, std::string value)
{
    m_entries.emplace_back(std::move(name), std::move(value));
}

bool CTLInfo::getMetaValue(const std::string& name, std::string& value) const
{
    const std::string* found = find(name);
    if (!found)
        return warnAndFail(TLError::NotFound, missingNameText(name));
    value = *found;
    return true;
}

bool CTLInfo::getMeta(uint16_t index, std::string& name, std::string& value) const
{
    if (index >= m_entries.size())
        return warnAndFail(TLError::InvalidParameter, "metaIndex(" + std::to_string(index) + ") invalid\n");
    name = m_entries[index].first;
    value = m_entries[index].second;
    return true;
}

bool CTLInfo::updateMetaValue(const std::string& name, const std::string& value)
{
    const auto entry = std::ranges::find(m_entries, name, &Entry::first);
    if (entry == m_entries.end()) {
        const std::string text = missingNameText(name);
        QX_PRINT_PLAIN(Warn, "%s", text.c_str());
        return fail(TLError::NotFound, text);
    }
    entry->second = value;
    return true;
}

std::string CTLInfo::value(const std::string& name) const
{
    std::string text;
    getMetaValue(name, text);
    return text;
}

const std::string* CTLInfo::find(std::string_view name) const
{
    const auto entry = std::ranges::find(m_entries, name, &Entry::first);
    return entry == m_entries.end() ? nullptr : &entry->second;
}

bool CTLInfo::operator==(const CTLInfo& other) const
{
    return size() == other.size() && std::ranges::all_of(m_entries, [&](const Entry& entry) {
               std::string theirs;
               return other.getMetaValue(entry.first, theirs) && theirs == entry.second;
           });
}

} // namespace Korva::KRGenTL
