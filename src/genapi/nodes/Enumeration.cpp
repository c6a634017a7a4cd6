/*
 * Reads and writes an enumeration as the integer of one of its entries. addEntry collects the
 * entries; accept turns a written float into the value of the nearest usable entry, and checkValue
 * then demands that an available entry has the value. Reading gives the integer, or for a reader
 * of real numbers what the entry means as a float.
 */
#include "genapi/nodes/Enumeration.h"

#include "genapi/NodeMap.h"

#include <algorithm>
#include <cmath>

namespace GenApi {

std::string EnumEntry::GetDisplayName() const
{
    const std::string name = describe("DisplayName");
    return name.empty() ? GetSymbolic() : name;
}

void EnumEntry::loadProperty(const Property& property)
{
    if (property.is("Value"))
        m_value = property.integer();
    else if (property.is("NumericValue"))
        m_numericValue = property.number().real();
    else
        Node::loadProperty(property);
}

void Enumeration::addEntry(EnumEntry& entry)
{
    m_entries.push_back(&entry);
    // The link runs both ways, so the entry also has the enumeration as its User and lists it
    // among its parents.
    use(entry, Role::Input);
}

void Enumeration::GetEntries(node_vector& entries)
{
    entries.assign(m_entries.begin(), m_entries.end());
    std::erase_if(entries, [](INode* entry) { return static_cast<Node*>(entry)->isFaulty(); });
}

EnumEntry* Enumeration::findEntry(std::string_view symbol) const
{
    const auto entry = std::ranges::find(m_entries, symbol, &EnumEntry::symbol);
    return entry == m_entries.end() ? nullptr : *entry;
}

EnumEntry* Enumeration::availableEntry(int64_t number)
{
    const NodeMap::Step step(*this, m_entries.size());
    const auto found = std::ranges::find_if(m_entries, [&](EnumEntry* entry) {
        return !entry->isFaulty() && entry->GetValue() == number && IsAvailable(entry->access());
    });
    return found == m_entries.end() ? nullptr : *found;
}

Number Enumeration::readValue(ReadOptions options)
{
    const int64_t number = ValueNode::readValue(options).rounded();
    if (!options.asReal)
        return number;

    // With Value 2 and NumericValue 0.5, a reader of real numbers gets 0.5 and an integer reader
    // 2. A number that no entry has is passed on as it is.
    const NodeMap::Step step(*this, m_entries.size());
    const auto entry = std::ranges::find(m_entries, number, &EnumEntry::GetValue);
    return entry == m_entries.end() ? Number(number) : (*entry)->numericValue();
}

Number Enumeration::accept(Number number)
{
    if (!number.isReal())
        return number;

    // A float chooses the entry that comes nearest.
    const auto error = [&](EnumEntry* entry) { return std::abs(entry->numericValue() - number.real()); };
    EnumEntry* nearest = nullptr;
    for (EnumEntry* entry : m_entries) {
        // Only a strictly smaller error replaces the choice, so on a tie the entry added first
        // wins: 1.5 between 1 and 2 takes whichever was added first.
        if (!entry->isFaulty() && IsAvailable(entry->access()) && (!nearest || error(entry) < error(nearest)))
            nearest = entry;
    }
    if (!nearest)
        fail<OutOfRangeException>("it has no available entry");
    return nearest->GetValue();
}

void Enumeration::checkValue(Number number)
{
    if (!availableEntry(number.rounded()))
        fail<OutOfRangeException>(number.text() + " is not the value of an available entry");
}

std::string Enumeration::describeValue(int64_t number)
{
    const EnumEntry* entry = availableEntry(number);
    if (!entry)
        return ValueNode::describeValue(number);
    const std::string toolTip = entry->GetToolTip();
    return entry->GetDisplayName() + (toolTip.empty() ? "" : ": " + toolTip);
}

} // namespace GenApi
