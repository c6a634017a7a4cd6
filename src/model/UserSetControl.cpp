/*
 * Loads, saves and reports the configuration sets that a camera stores. Each public method first
 * turns the weak camera reference into a strong one for the length of the call, and gives false or
 * configSetInvalid when that fails. The steps are chained with &&, so the first unsupported or
 * refused one ends the work, and earlier writes stay in force.
 */
#include "model/UserSetControl.h"

#include "model/Reach.h"
#include "qxsdk/genicam/Nodes.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace Korva::GenICam {

namespace {

constexpr const char* Selector = "UserSetSelector";
constexpr const char* Load = "UserSetLoad";
constexpr const char* Save = "UserSetSave";
constexpr const char* PowerUpSet = "UserSetDefault";

/// By EConfigSet.
constexpr const char* Symbols[] = {"Default", "UserSet1", "UserSet2"};
// getCurrentUserSet relies on this too: the index one past the last symbol must be
// configSetInvalid.
static_assert(std::size(Symbols) == IUserSetControl::configSetInvalid);

// Never null, so bracketed can build a string from the result even for a set out of range, which
// is logged.
const char* getConfigStr(IUserSetControl::EConfigSet set)
{
    if (set >= 0 && set < IUserSetControl::configSetInvalid)
        return Symbols[set];
    QX_LOG_ERROR("invalid configSet %d.", set);
    return "";
}

bool isSupported(const CNodeBase& node, const char* feature, DUzEre::CallSite site = {})
{
    if (!node.isValid())
        QX_LOG_AT(site, DUzEre::priorityError, "%s is not support!", feature);
    return node.isValid();
}

// Always false, so it can follow || as the branch for a refused write.
bool refused(const std::string& label, DUzEre::CallSite site)
{
    QX_LOG_AT(site, DUzEre::priorityError, "set property %s fail.", label.c_str());
    return false;
}

// `label` is what the log calls the step when the camera refuses it.

bool choose(const ICameraPtr& camera, const char* feature, const char* symbol, const std::string& label,
            DUzEre::CallSite site = {})
{
    CEnumNode node(camera, feature);
    return isSupported(node, feature, site) && (node.setValueBySymbol(symbol) || refused(label, site));
}

bool execute(const ICameraPtr& camera, const char* feature, const std::string& label, DUzEre::CallSite site = {})
{
    CCmdNode node(camera, feature);
    return isSupported(node, feature, site) && (node.execute() || refused(label, site));
}

std::string bracketed(const char* symbol)
{
    return std::string("[") + symbol + "]";
}

} // namespace

bool CUserSetControl::restoreDefault()
{
    const ICameraPtr camera = lockOrNotFound(m_camera);
    const char* symbol = getConfigStr(configSetDefault);
    // The selector comes first because the load acts on the selected set. The power-up set changes
    // last, once the load was accepted.
    return camera && choose(camera, Selector, symbol, "<Default>") && execute(camera, Load, "<UserSetLoad>") &&
           choose(camera, PowerUpSet, symbol, "<Default>");
}

bool CUserSetControl::setCurrentUserSet(EConfigSet set)
{
    const ICameraPtr camera = lockOrNotFound(m_camera);
    if (!camera)
        return false;
    const char* symbol = getConfigStr(set);
    return choose(camera, Selector, symbol, bracketed(symbol)) && execute(camera, Load, Load) &&
           choose(camera, PowerUpSet, symbol, bracketed(symbol));
}

bool CUserSetControl::saveUserSet(EConfigSet set)
{
    const ICameraPtr camera = lockOrNotFound(m_camera);
    if (!camera)
        return false;
    const char* symbol = getConfigStr(set);
    // Leaves the power-up set alone, but the selector stays on the saved set, which
    // getCurrentUserSet then reports.
    return choose(camera, Selector, symbol, bracketed(symbol)) && execute(camera, Save, Save);
}

IUserSetControl::EConfigSet CUserSetControl::getCurrentUserSet()
{
    const ICameraPtr camera = lockOrNotFound(m_camera);
    if (!camera)
        return configSetInvalid;
    const CEnumNode selector(camera, Selector);
    if (!isSupported(selector, Selector))
        return configSetInvalid;

    Infra::CString symbol;
    if (!selector.getValueSymbol(symbol)) {
        QX_LOG_ERROR("get property UserSetSelector fail.");
        return configSetInvalid;
    }
    // A symbol that is not in the table gives the end index: UserSet2 gives 2, while UserSet3
    // gives 3, which is configSetInvalid.
    return static_cast<EConfigSet>(std::find(std::begin(Symbols), std::end(Symbols), symbol.view()) - Symbols);
}

bool CUserSetControl::isAvailable()
{
    const ICameraPtr camera = lockOrNotFound(m_camera);
    if (!camera)
        return false;

    bool anyAvailable = false;
    // All four features must exist, but one available feature is enough. The loop goes on after
    // finding it, to check that the rest exist.
    for (const char* feature : {Selector, Load, Save, PowerUpSet}) {
        const CNodeBase node(camera, feature);
        if (!isSupported(node, feature))
            return false;
        anyAvailable = anyAvailable || node.isAvailable();
    }
    return anyAvailable;
}

} // namespace Korva::GenICam
