/*
 * Turns each feature export into a call of the interface's route, which gets the arguments to
 * check, the begin line and a body to run. Most members wrap one CFeature operation and pass it
 * through withFeature(), whose body reaches the feature by CFeature::use(). getType() gives the
 * route a body of its own, since a type is answered without a CFeature. After a successful write
 * of an integer or an enumeration symbol, the interface's hook runs if it has set one.
 */
#include "api/common/FeatureCalls.h"

namespace Korva::GenICam {
namespace {

// Begin lines are built before the route has checked the name, and a null must not reach a %s.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

Lines CFeatureCalls::beginLine(const char* name)
{
    return linesAt(DUzEre::priorityTrace, ", FeatureName=[%s]", orEmpty(name));
}

int CFeatureCalls::withFeature(const char* name, std::initializer_list<Argument> needs, const Lines& begin,
                               const CFeature::Operation& operation, DUzEre::CallSite site) const
{
    // The body refers to this call's parameters, so the route has to run it before returning and
    // must not store it.
    const auto body = [&](CCall& call, const ICameraPtr& camera) {
        return CFeature::use(call, camera, name, operation);
    };
    return m_route(needs, begin, body, site);
}

bool CFeatureCalls::ask(const char* name, bool (CFeature::Node::*question)() const, const char* label,
                        DUzEre::CallSite site) const
{
    // The result code is dropped, so a null name, a missing camera or any other failure answers
    // false, just like a real no.
    bool answer = false;
    const auto operation = [&](CFeature& feature) { return feature.ask(question, label, &answer); };
    withFeature(name, {Argument{name, "pFeatureName"}}, beginLine(name), operation, site);
    return answer;
}

bool CFeatureCalls::getType(const char* name, uint32_t* type, DUzEre::CallSite site) const
{
    const auto body = [&](CCall& call, const ICameraPtr& camera) { return getFeatureType(call, camera, name, *type); };
    // The name is checked here, so the route gets no arguments to check. A null `type` answers
    // false before the route runs, which keeps the body from writing through it.
    return checkArguments({Argument{name, "pFeatureName"}}, site) == IQX_OK && type &&
           m_route({}, beginLine(name), body, site) == IQX_OK;
}

int CFeatureCalls::getVisibility(const char* name, uint32_t* visibility, VisibilityLines lines,
                                 DUzEre::CallSite site) const
{
    return withFeature(
        name, {Argument{name, "pFeatureName"}, {visibility, "pFeatureVisibility"}},
        lines.beginNamesFeature ? beginLine(name) : linesAt(DUzEre::priorityTrace),
        [&](CFeature& feature) { return feature.getVisibility(visibility, lines.label); }, site);
}

int CFeatureCalls::execute(const char* name, DUzEre::CallSite site) const
{
    // The member function serves as the operation directly, as std::function calls it on the
    // feature it is given.
    return withFeature(name, {Argument{name, "pFeatureName"}}, beginLine(name), &CFeature::execute, site);
}

int CFeatureCalls::getEnumEntrys(const char* name, IQX_EnumEntryList* list, DUzEre::CallSite site) const
{
    // Formed before anything has checked `list`, so a null list must not be followed here. The
    // array is required even from a caller who only wants to learn the size.
    const Argument array{list ? list->pEnumEntryInfo : nullptr, "pEnumEntryList->pEnumEntryInfo"};
    return withFeature(
        name, {Argument{name, "pFeatureName"}, {list, "pEnumEntryList"}, array}, beginLine(name),
        [&](CFeature& feature) { return feature.getEnumEntrys(list); }, site);
}

int CFeatureCalls::setInt(const char* name, int64_t value, DUzEre::CallSite site) const
{
    const Lines begin =
        linesAt(DUzEre::priorityTrace, ", FeatureName=[%s], setValue=[%" PRId64 "]", orEmpty(name), value);
    const auto operation = [&](CFeature& feature) {
        const int result = feature.setIntValue(value);
        // The hook runs only after the feature has taken the value. It is tested first because
        // calling an empty std::function throws. Its outcome cannot change the result, which is
        // already fixed.
        if (result == IQX_OK && m_after.integer)
            m_after.integer(name, value);
        return result;
    };
    return withFeature(name, {Argument{name, "pFeatureName"}}, begin, operation, site);
}

int CFeatureCalls::setDouble(const char* name, double value, DUzEre::CallSite site) const
{
    // The begin line shows two decimals, so 0.004 reads as 0.00 there, while the feature gets the
    // full value.
    const Lines begin = linesAt(DUzEre::priorityTrace, ", FeatureName=[%s], setValue=[%0.2f]", orEmpty(name), value);
    return withFeature(
        name, {Argument{name, "pFeatureName"}}, begin, [&](CFeature& feature) { return feature.setDoubleValue(value); },
        site);
}

int CFeatureCalls::setBool(const char* name, bool value, DUzEre::CallSite site) const
{
    const Lines begin = linesAt(DUzEre::priorityTrace, ", FeatureName=[%s], setValue=[%d]", orEmpty(name), value);
    return withFeature(
        name, {Argument{name, "pFeatureName"}}, begin, [&](CFeature& feature) { return feature.setBoolValue(value); },
        site);
}

// A write by number runs no hook; only setEnumSymbol() reports to `symbol`.
int CFeatureCalls::setEnumValue(const char* name, uint64_t value, DUzEre::CallSite site) const
{
    const Lines begin =
        linesAt(DUzEre::priorityTrace, ", FeatureName=[%s], setValue=[%" PRIu64 "]", orEmpty(name), value);
    return withFeature(
        name, {Argument{name, "pFeatureName"}}, begin, [&](CFeature& feature) { return feature.setEnumValue(value); },
        site);
}

int CFeatureCalls::setEnumSymbol(const char* name, const char* symbol, DUzEre::CallSite site) const
{
    // Checked before the begin line is built, because that line prints both texts as they are. The
    // route then gets an empty list, so the same arguments are not checked twice.
    if (const int result = checkArguments({Argument{name, "pFeatureName"}, {symbol, "pEnumSymbol"}}, site))
        return result;
    const auto operation = [&](CFeature& feature) {
        const int result = feature.setEnumSymbol(symbol);
        if (result == IQX_OK && m_after.symbol)
            m_after.symbol(name, symbol);
        return result;
    };
    const Lines begin = linesAt(DUzEre::priorityTrace, ", FeatureName=[%s], setEnumSymbol=[%s]", name, symbol);
    return withFeature(name, {}, begin, operation, site);
}

int CFeatureCalls::setString(const char* name, const char* text, DUzEre::CallSite site) const
{
    // As in setEnumSymbol(), both texts must be known to be present before they are printed below.
    if (const int result = checkArguments({Argument{name, "pFeatureName"}, {text, "pStringValue"}}, site))
        return result;
    const Lines begin = linesAt(DUzEre::priorityTrace, ", FeatureName=[%s], setValue=[%s]", name, text);
    return withFeature(
        name, {}, begin, [&](CFeature& feature) { return feature.setStringValue(text); }, site);
}

} // namespace Korva::GenICam
