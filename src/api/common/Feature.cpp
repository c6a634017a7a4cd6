/*
 * Runs typed operations on one camera feature for the length of one export. Control enters through
 * use(), which finds the camera in the registry, builds a CFeature on the stack and hands it to
 * the operation. The operations check the feature before they read or write a value, and ask()
 * alone skips this. A refusal goes through the shared CCall and comes back as its code, while a
 * successful read appends its value to that call's end line. The checks rely on IQX_OK being zero,
 * since any nonzero result ends an operation early.
 */
#include "api/common/Feature.h"

#include "core/registry/InternalSystem.h"
#include "foundation/utils/Text.h"
#include "model/DottedText.h"
#include "qxsdk/genicam/Nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Korva::GenICam {
namespace {

// Views the caller's bare pointer as a whole IQX_Text so that copyText can take it. The pointer
// carries no size, so nothing here can notice a smaller buffer.
IQX_Text& asText(char* buffer)
{
    return *reinterpret_cast<IQX_Text*>(buffer);
}

/// `value` is at least `minimum`. An increment that is not positive sets no grid.
bool isOnGrid(int64_t value, int64_t minimum, int64_t increment)
{
    // Subtracting as unsigned keeps the distance right where a signed difference would overflow,
    // as with a large value over a very negative minimum. With minimum 4 and increment 3, the
    // value 10 gives 6 and is on the grid, while 11 gives 7 and is not.
    const uint64_t distance = static_cast<uint64_t>(value) - static_cast<uint64_t>(minimum);
    // The increment is tested first, so the remainder is never taken by zero.
    return increment <= 0 || distance % static_cast<uint64_t>(increment) == 0;
}

} // namespace

// The feature lives only until `operation` returns, so an operation must not keep the reference it
// gets. The name joins the end line before the operation runs and therefore stands ahead of the
// value that the operation adds.
int CFeature::use(CCall& call, const ICameraPtr& camera, const char* name, const Operation& operation)
{
    const auto internalCamera = CInternalSystem::getInstance()->getCameraPtr(camera->getKey());
    if (!internalCamera)
        return call.missing("sptrInternalCamera");
    call.addToEnd(", FeatureName=[%s]", name);
    CFeature feature(call, internalCamera, name);
    return operation(feature);
}

// Works on the camera itself and skips the registry lookup that use() needs, so it is no member of
// CFeature.
int getFeatureType(CCall& call, const ICameraPtr& camera, const char* name, uint32_t& type)
{
    type = CNodeBase(camera, name).getType();
    return call.addToEnd(", FeatureName=[%s]", name);
}

// Keeps the pointers to the name and the serial number, not copies, so both texts and the call
// must outlive the feature.
CFeature::CFeature(CCall& call, const Memory::TSharedPtr<CInternalCamera>& camera, const char* name)
    : m_call(call), m_name(name), m_serialNumber(call.serialNumber()), m_node(camera, name)
{}

// What the operations share

int CFeature::check(EFeatureType type, Access access, const char* invalid) const
{
    // The type is compared first: a node of another type is reported as a type error even if it is
    // also invalid or inaccessible.
    return m_node.getType() == type ? checkAccess(access, invalid) : wrongType();
}

// For operations that accept more than one type. Validity comes before the access question, so an
// invalid node is refused with the text in `invalid` and not as unreadable or unwriteable.
int CFeature::checkAccess(Access access, const char* invalid) const
{
    if (!m_node.isValid())
        return refuse(invalid);
    if (access == Access::read)
        return m_node.isReadable() ? IQX_OK : refuse("is not readable");
    return m_node.isWriteable() ? IQX_OK : refuse("is not writeable");
}

int CFeature::checkText(Access access, const char* invalid) const
{
    // Everything but an integer must pass as a string. An integer passes only if it holds an
    // address, which is asked last, once the node is known to be accessible.
    if (m_node.getType() != featureTypeInt)
        return check(featureTypeString, access, invalid);
    if (const int result = checkAccess(access, invalid))
        return result;
    return isAddress(m_node) ? IQX_OK : wrongType();
}

int CFeature::wrongType() const
{
    return m_call.fail(IQX_ERR_FEATURE_TYPE, "%s node feature type=[%d] is error! SerialNumber=[%s]", m_name,
                       static_cast<int>(m_node.getType()), m_serialNumber);
}

int CFeature::cannotGet(const char* what) const
{
    return m_call.fail(IQX_ERR_ACCESS, "get %s node %s failed! SerialNumber=[%s]", m_name, what, m_serialNumber);
}

int CFeature::refuse(const char* reason) const
{
    return m_call.fail(IQX_ERR_ACCESS, "%s node %s! SerialNumber=[%s]", m_name, reason, m_serialNumber);
}

// Shared by the reads of a single value. The getter writes straight into the caller's variable,
// and `what` only words the failure line.
template <class T>
int CFeature::read(EFeatureType type, bool (Node::*get)(T&) const, const char* what, T* value)
{
    if (const int result = check(type, Access::read))
        return result;
    return (m_node.*get)(*value) ? IQX_OK : cannotGet(what);
}

// The node yields both limits at once, maximum first, so they land in a local pair and `bound`
// picks the one wanted. On failure the caller's variable stays as it was.
template <class T>
int CFeature::readBound(EFeatureType type, bool (Node::*get)(T&, T&) const, T Bounds<T>::*bound, T* value)
{
    if (const int result = check(type, Access::read))
        return result;
    Bounds<T> bounds;
    if (!(m_node.*get)(bounds.maximum, bounds.minimum))
        return cannotGet("MaxMinVal");
    *value = bounds.*bound;
    return IQX_OK;
}

// Any type

int CFeature::ask(bool (Node::*question)() const, const char* label, bool* answer)
{
    *answer = (m_node.*question)();
    return m_call.addToEnd(", %s = [%d]", label, *answer);
}

int CFeature::getVisibility(uint32_t* visibility, const char* label)
{
    // Visibility belongs to features of any type, so only access is checked, but the node must
    // still be readable.
    if (const int result = checkAccess(Access::read))
        return result;
    *visibility = m_node.getVisibility();
    return m_call.addToEnd(", %s=[%d]", label, *visibility);
}

int CFeature::execute()
{
    // Running a command counts as a write, so a command that is not writeable is refused before it
    // is tried.
    if (const int result = check(featureTypeCommand, Access::write))
        return result;
    return m_node.execute() ? IQX_OK : refuse("execute failed");
}

// Integers

int CFeature::getIntValue(int64_t* value)
{
    // The value is logged only after a success, because a failed read may have left nothing in it.
    const int result = read(featureTypeInt, &Node::getIntValue, "value", value);
    return result == IQX_OK ? m_call.addToEnd(", CurValue[%" PRId64 "]", *value) : result;
}

int CFeature::getIntMin(int64_t* minimum)
{
    const int result = readBound(featureTypeInt, &Node::getIntMaxMin, &Bounds<int64_t>::minimum, minimum);
    return result == IQX_OK ? m_call.addToEnd(", minValue[%" PRId64 "]", *minimum) : result;
}

int CFeature::getIntMax(int64_t* maximum)
{
    const int result = readBound(featureTypeInt, &Node::getIntMaxMin, &Bounds<int64_t>::maximum, maximum);
    return result == IQX_OK ? m_call.addToEnd(", maxValue[%" PRId64 "]", *maximum) : result;
}

int CFeature::getIntInc(int64_t* increment)
{
    const int result = read(featureTypeInt, &Node::getIntIncrement, "increment value", increment);
    return result == IQX_OK ? m_call.addToEnd(", incValue[%" PRId64 "]", *increment) : result;
}

// The limits and the step are asked from the node at each write and not kept, so a change in them
// counts at the next write.
int CFeature::checkIntValue(int64_t value)
{
    int64_t minimum = 0, maximum = 0, increment = 0;
    if (!m_node.getIntMaxMin(maximum, minimum))
        return cannotGet("MaxMinVal");
    if (!m_node.getIntIncrement(increment))
        return cannotGet("increment value");

    // This must come before the grid test, which expects a value no smaller than the minimum. Both
    // limits themselves are allowed.
    if (value < minimum || value > maximum) {
        return m_call.fail(IQX_ERR_RANGE,
                           "value=[%" PRId64 "] is out of range! MinVal=[%" PRId64 "], MaxVal=[%" PRId64
                           "], FeatureName=[%s], SerialNumber=[%s]",
                           value, minimum, maximum, m_name, m_serialNumber);
    }
    if (!isOnGrid(value, minimum, increment)) {
        return m_call.fail(IQX_ERR_RANGE,
                           "value=[%" PRId64 "] is not integer multiple of the step=[%" PRId64
                           "], FeatureName=[%s], SerialNumber=[%s]",
                           value, increment, m_name, m_serialNumber);
    }
    return IQX_OK;
}

int CFeature::setIntValue(int64_t value)
{
    if (const int result = check(featureTypeInt, Access::write))
        return result;
    if (const int result = checkIntValue(value))
        return result;
    if (m_node.setIntValue(value))
        return IQX_OK;
    return m_call.fail(IQX_ERR_ACCESS, "set %s node value=[%" PRId64 "] failed! SerialNumber=[%s]", m_name, value,
                       m_serialNumber);
}

// Floats

int CFeature::getDoubleValue(double* value)
{
    // The end line rounds to two decimals, but the caller gets the value as the node gave it.
    const int result = read(featureTypeFloat, &Node::getFloatValue, "value", value);
    return result == IQX_OK ? m_call.addToEnd(", curValue=[%0.2f]", *value) : result;
}

int CFeature::getDoubleMin(double* minimum)
{
    const int result = readBound(featureTypeFloat, &Node::getFloatMaxMin, &Bounds<double>::minimum, minimum);
    return result == IQX_OK ? m_call.addToEnd(", minValue=[%0.2f]", *minimum) : result;
}

int CFeature::getDoubleMax(double* maximum)
{
    const int result = readBound(featureTypeFloat, &Node::getFloatMaxMin, &Bounds<double>::maximum, maximum);
    return result == IQX_OK ? m_call.addToEnd(", maxValue=[%0.2f]", *maximum) : result;
}

int CFeature::setDoubleValue(double value)
{
    if (const int result = check(featureTypeFloat, Access::write))
        return result;
    double minimum = 0, maximum = 0;
    if (!m_node.getFloatMaxMin(maximum, minimum))
        return cannotGet("MaxMinVal");

    // NaN needs its own test: each comparison with it is false, so it would pass both limits and
    // reach the node. Floats have no step check.
    if (std::isnan(value) || value < minimum || value > maximum) {
        return m_call.fail(
            IQX_ERR_RANGE,
            "value=[%0.2f] is out of range! MaxVal=[%0.2f], MinVal=[%0.2f], FeatureName=[%s], SerialNumber=[%s]", value,
            maximum, minimum, m_name, m_serialNumber);
    }
    if (m_node.setFloatValue(value))
        return IQX_OK;
    return m_call.fail(IQX_ERR_ACCESS, "set %s node value=[%0.2f] failed! SerialNumber=[%s]", m_name, value,
                       m_serialNumber);
}

// Booleans

int CFeature::getBoolValue(bool* value)
{
    const int result = read(featureTypeBool, &Node::getBoolValue, "value", value);
    return result == IQX_OK ? m_call.addToEnd(", curValue=[%d]", *value) : result;
}

int CFeature::setBoolValue(bool value)
{
    if (const int result = check(featureTypeBool, Access::write))
        return result;
    if (m_node.setBoolValue(value))
        return IQX_OK;
    return m_call.fail(IQX_ERR_ACCESS, "set %s node value=[%d] failed! SerialNumber=[%s]", m_name, value,
                       m_serialNumber);
}

// Texts

int CFeature::getStringValue(char* text)
{
    if (const int result = checkText(Access::read, "is invalid"))
        return result;
    // checkText() let an integer through only as an address, so the type alone decides the path
    // here.
    if (m_node.getType() == featureTypeInt)
        return getAddressText(text);

    Infra::CString value;
    const bool wasRead = m_node.getStringValue(value);
    // The copy comes before the result is looked at, so the caller's buffer is written even when
    // the read fails.
    copyText(asText(text), value.view());
    return wasRead ? m_call.addToEnd(", curValue=[%s]", text) : cannotGet("value");
}

int CFeature::getAddressText(char* text)
{
    int64_t address = 0;
    if (!m_node.getIntValue(address))
        return cannotGet("value");
    // The node holds 64 bits and an address 32, so the cast keeps the lower half.
    const Infra::CString dotted = dottedText(static_cast<uint32_t>(address));
    // The extra byte carries the terminating zero along.
    std::memcpy(text, dotted.c_str(), dotted.view().size() + 1);
    return m_call.addToEnd(", curValue=[%s]", text);
}

int CFeature::setStringValue(const char* text)
{
    if (const int result = checkText(Access::write))
        return result;
    if (m_node.getType() == featureTypeInt)
        return setAddressText(text);
    if (m_node.setStringValue(text))
        return IQX_OK;
    return m_call.fail(IQX_ERR_ACCESS, "set %s node value=[%s] failed! SerialNumber=[%s]", m_name, text,
                       m_serialNumber);
}

int CFeature::setAddressText(const char* text)
{
    // Text that does not parse ends in IQX_ERR_PARAM before the node is touched.
    const std::optional<uint32_t> address = parseDotted(text);
    if (!address)
        return IQX_ERR_PARAM;
    if (m_node.setIntValue(*address))
        return IQX_OK;
    return m_call.fail(IQX_ERR_ACCESS, "set %s node value failed! SerialNumber=[%s]", m_name, m_serialNumber);
}

// Enumerations

int CFeature::getEnumValue(uint64_t* value)
{
    const int result = read(featureTypeEnum, &Node::getEnumValue, "value", value);
    return result == IQX_OK ? m_call.addToEnd(", curValue=[%" PRIu64 "]", *value) : result;
}

// The value is not compared with the feature's entries here. If the node turns it down, the result
// is IQX_ERR_ACCESS.
int CFeature::setEnumValue(uint64_t value)
{
    if (const int result = check(featureTypeEnum, Access::write))
        return result;
    if (m_node.setEnumValue(value))
        return IQX_OK;
    return m_call.fail(IQX_ERR_ACCESS, "set %s node value=[%" PRIu64 "] failed! SerialNumber=[%s]", m_name, value,
                       m_serialNumber);
}

int CFeature::getEnumSymbol(char* symbol)
{
    if (const int result = check(featureTypeEnum, Access::read))
        return result;
    // Cleared once the checks have passed, so that the failures below leave an empty text and not
    // an old symbol. A failed check leaves the buffer untouched.
    copyText(asText(symbol), "");
    uint64_t value = 0;
    Entries entries;
    if (!m_node.getEnumValue(value))
        return cannotGet("value");
    if (!m_node.getEnumEntry(entries))
        return cannotGet("enumEntry");

    // The node gives the current value and the list of entries separately, and the symbol is found
    // by matching them. With entries 0 and 1 and a current value of 2, nothing matches and the
    // read fails. An entry with an empty symbol fails too.
    const auto entry = std::ranges::find(entries, value, &Node::SEnumEntry::value);
    if (entry == entries.end() || entry->symbol[0] == '\0')
        return cannotGet("value");
    copyText(asText(symbol), entry->symbol);
    return m_call.addToEnd(", curEnumSymbol=[%s]", symbol);
}

int CFeature::setEnumSymbol(const char* symbol)
{
    if (const int result = check(featureTypeEnum, Access::write))
        return result;
    if (m_node.setEnumValueBySymbol(symbol))
        return IQX_OK;
    return m_call.fail(IQX_ERR_ACCESS, "set %s node valueBySymbol=[%s] failed! SerialNumber=[%s]", m_name, symbol,
                       m_serialNumber);
}

// Common start of the two exports about entries: the count and the list pass the same checks.
int CFeature::readEntries(Entries& entries)
{
    if (const int result = check(featureTypeEnum, Access::read, "is invalid"))
        return result;
    return m_node.getEnumEntry(entries) ? IQX_OK : cannotGet("enumEntry");
}

int CFeature::getEnumEntryNum(uint32_t* count)
{
    *count = 0;
    // The count is already zero here, so each failure below reports no entries.
    Entries entries;
    if (const int result = readEntries(entries))
        return result;
    *count = static_cast<uint32_t>(entries.size());
    return m_call.addToEnd(", entryNum=[%u]", *count);
}

int CFeature::getEnumEntrys(IQX_EnumEntryList* list)
{
    Entries entries;
    if (const int result = readEntries(entries))
        return result;

    const size_t needed = entries.size() * sizeof(IQX_EnumEntryInfo);
    // Puts the needed size in the list and keeps the given one for the comparison. The caller
    // learns the size on success and on IQX_ERR_BUFFER_TOO_SMALL alike: with three entries and a
    // given size of 0, it finds three times the entry size there and can call again with that much
    // room.
    const uint32_t given = std::exchange(list->nEnumEntryBufferSize, static_cast<uint32_t>(needed));
    if (needed > given) {
        return m_call.fail(IQX_ERR_BUFFER_TOO_SMALL,
                           "Insufficient memory! actualBufferSize(%zu) > nEnumEntryBufferSize(%u), SerialNumber=[%s]",
                           needed, given, m_serialNumber);
    }
    // Reached only when the whole list fits, so a buffer that is too small gets no partial list.
    for (size_t i = 0; i < entries.size(); ++i) {
        list->pEnumEntryInfo[i].value = entries[i].value;
        copyText(list->pEnumEntryInfo[i].symbol, entries[i].symbol);
    }
    return IQX_OK;
}

} // namespace Korva::GenICam
