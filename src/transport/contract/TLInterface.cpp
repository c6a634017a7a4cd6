/*
 * Reads and changes single values of an interface's record by copying the whole record out and,
 * for a change, writing it back whole.
 */
#include "transport/contract/TLInterface.h"

namespace Korva::KRGenTL {

bool getTLInterfaceInfoValue(const TLInterfacePtr& interface, const std::string& name, Infra::CString& value)
{
    if (!interface)
        return false;
    CTLInfo info;
    interface->getInformation(info);
    std::string text;
    const bool found = info.getMetaValue(name, text);
    value = text.c_str();
    return found;
}

bool setTLInterfaceInfoValue(const TLInterfacePtr& interface, const std::string& name, const Infra::CString& value)
{
    if (!interface)
        return false;
    CTLInfo info;
    // Fetched first, so that the record's other values survive the write back.
    interface->getInformation(info);
    info.updateMetaValue(name, value.c_str());
    interface->setInformation(info);
    return true;
}

} // namespace Korva::KRGenTL
