#pragma once

#include "genapi/nodes/ValueNodes.h"

namespace GenApi {

class EnumEntry final : public Node, public IEnumEntry {
public:
    explicit EnumEntry(Origin&& origin) : Node(std::move(origin), intfIEnumEntry) {}

    int64_t GetValue() override { return m_value.value_or(0); }
    std::string GetSymbolic() const override { return std::string(m_symbol); }
    std::string GetDisplayName() const override;

    void setSymbol(std::string_view symbol) { m_symbol = symbol; }
    std::string_view symbol() const { return m_symbol; }
    /// What the entry means to a float.
    double numericValue() { return m_numericValue.value_or(static_cast<double>(GetValue())); }

private:
    void loadProperty(const Property& property) override;
    void finishLoading() override { require(m_value.has_value(), "Value"); }
    Number readValue(ReadOptions) override { return GetValue(); }

    std::string_view m_symbol;
    std::optional<int64_t> m_value;
    std::optional<double> m_numericValue;
};

/// Faulty entries are left out, so that the others stay usable.
class Enumeration final : public ValueNode, public IEnumeration {
public:
    explicit Enumeration(Origin&& origin) : ValueNode(std::move(origin), intfIEnumeration) {}

    int64_t GetIntValue(bool verify, bool ignoreCache) override { return get(verify, {ignoreCache}).rounded(); }
    void SetIntValue(int64_t number, bool verify) override { set(number, verify); }
    void GetEntries(node_vector& entries) override;

    void addEntry(EnumEntry& entry);
    /// Null if there is none.
    EnumEntry* findEntry(std::string_view symbol) const;

private:
    Number readValue(ReadOptions options) override;
    Number accept(Number value) override;
    void checkValue(Number value) override;
    std::string describeValue(int64_t value) override;
    /// The first available entry with this value; several may share one, of which the device implements one.
    EnumEntry* availableEntry(int64_t value);

    std::vector<EnumEntry*> m_entries;
};

} // namespace GenApi
