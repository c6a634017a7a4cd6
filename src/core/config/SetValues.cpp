/*
 * Keeps the working values of the features that belong to a set, as text, taken from the camera or
 * from a file, and writes them back later. A plain feature has one text. Features behind a
 * selector form a table, stored by column, in which the same index in each column belongs to one
 * value of the selector. Reading and restoring both follow the order of SetFeatures, and what
 * could not be read is left out when restoring.
 */
#include "core/config/SetValues.h"

#include "core/config/ConfigDocument.h"
#include "core/config/FeatureText.h"
#include "log/Log.h"

#include <tinyxml.h>

#include <algorithm>

namespace Korva::GenICam {

namespace {

/// The file's first value of the feature. If a selector selects the feature, it is the one for the value that the
/// selector is left on, which has the last of its groups.
std::string workingValue(const TiXmlElement& property, std::string_view feature)
{
    for (const auto* element = property.FirstChildElement(); element; element = element->NextSiblingElement()) {
        if (getFirstParaValueByXmlNode(*element, feature).empty())
            continue;
        const std::string_view selector = selectorOf(element);
        // Moves on to the last of the neighbouring groups with the same selector: groups for the
        // values 0, 2 and 1 give the text from the one for 1. After the last sibling selectorOf()
        // gets null and answers empty, which ends the loop.
        while (!selector.empty() && selectorOf(element->NextSiblingElement()) == selector)
            element = element->NextSiblingElement();
        return getFirstParaValueByXmlNode(*element, feature);
    }
    return {};
}

} // namespace

// The name of the selector that a group begins with. Empty for null, for an element without child
// elements, and for the group of a set, which ends with the set selector. The view points into the
// document and lasts no longer than its element.
std::string_view selectorOf(const TiXmlElement* group)
{
    const TiXmlElement* first = group ? group->FirstChildElement() : nullptr;
    return first && group->LastChild()->ValueStr() != SetSelector ? first->ValueStr() : std::string_view();
}

// The selector comes first, then the features it selects; the other functions rely on that order.
// Empty for a feature that is no such selector.
SetValues::Table SetValues::tableOf(std::string_view feature)
{
    if (feature == "BalanceRatioSelector")
        return {feature, "BalanceRatio"};
    if (feature == "ColorAdjustmentSelector")
        return {feature, "ColorAdjustmentHue", "ColorAdjustmentSaturation", "ColorAdjustmentBrightness"};
    return {};
}

SetValues SetValues::ofCamera(const CameraFeatures& features)
{
    SetValues values;
    for (const std::string_view name : SetFeatures) {
        if (const Table table = tableOf(name); !table.empty())
            values.readTable(features, table);
        else if (const CInternalParameterNode node = features[name]; isReadableAndWriteable(node))
            values.m_values[name] = valueToText(node);
    }
    return values;
}

SetValues SetValues::ofFile(const TiXmlElement& property)
{
    SetValues values;
    for (const std::string_view name : SetFeatures) {
        const Table table = tableOf(name);
        for (const std::string_view column : table)
            values.m_columns[column] = getParaValueByXmlNode(property, column);
        if (table.empty())
            values.m_values[name] = workingValue(property, name);
    }
    return values;
}

void SetValues::restore(const CameraFeatures& features) const
{
    for (const std::string_view name : SetFeatures) {
        if (const Table table = tableOf(name); !table.empty())
            restoreTable(features, table);

        const auto value = m_values.find(name);
        if (value != m_values.end() && !value->second.empty() && isReadableAndWriteable(features[name])) {
            features.makeRoomFor(name);
            textToValue(features[name], value->second);
        }
    }
}

void SetValues::readTable(const CameraFeatures& features, const Table& table)
{
    CInternalParameterNode selector = features[table.front()];
    // The selector's current value comes last, so the loop leaves the selector where it was.
    for (const int64_t entry : entriesEndingWithCurrent(selector)) {
        selector.setEnumValue(static_cast<uint64_t>(entry));

        std::vector<std::string> row;
        for (const std::string_view column : table)
            row.push_back(valueToText(features[column]));
        // An incomplete row is dropped whole, since a gap in one column would shift its later
        // values to other rows.
        if (std::ranges::any_of(row, &std::string::empty))
            continue;
        for (size_t i = 0; i < table.size(); ++i)
            m_columns[table[i]].push_back(row[i]);
    }
}

void SetValues::restoreTable(const CameraFeatures& features, const Table& table) const
{
    const CInternalParameterNode selector = features[table.front()];
    Infra::TVector<FeatureTypes::SEnumEntry> entries;
    if (!isWriteable(selector) || !selector.getEnumEntry(entries))
        return;

    // With 3 entries in the camera and only 2 rows here, nothing of the table is written.
    const auto isComplete = [&](std::string_view column) {
        return m_columns.contains(column) && m_columns.at(column).size() >= entries.size();
    };
    if (!std::ranges::all_of(table, isComplete))
        return;

    // The selector is the first column, so each row switches it before its values are written. A
    // table read from the camera has the original selector value in its last row, so that one is
    // left set.
    for (size_t row = 0; row < entries.size(); ++row) {
        for (const std::string_view column : table) {
            if (textToValue(features[column], m_columns.at(column)[row]))
                continue;
            QX_LOG_ERROR("restore %s failed.", std::string(column).c_str());
            // The rest of the row would go to another value of the selector.
            if (column == table.front())
                break;
        }
    }
}

} // namespace Korva::GenICam
