#pragma once

// The three shapes of an integrated camera's feature shortcuts. Each shortcut names its feature by the accessor of its
// control, from which the control and the node class follow.

#include "model/integrated/Failure.h"
#include "model/integrated/IntegratedCameraImpl.h"

#include <optional>
#include <span>
#include <string_view>

namespace Korva::GenICam {

/// One row of a table that translates between a caller's value and a feature's symbol.
template <class Value>
struct SymbolEntry {
    Value value;
    std::string_view symbol;
};

/// Rows are searched from the first; the first that matches wins.
template <class Value>
class SymbolTable {
public:
    template <size_t N>
    constexpr SymbolTable(const SymbolEntry<Value> (&rows)[N]) : m_rows(rows)
    {}

    std::optional<std::string_view> symbolOf(Value value) const
    {
        for (const auto& row : m_rows) {
            if (row.value == value)
                return row.symbol;
        }
        return std::nullopt;
    }

    std::optional<Value> valueOf(std::string_view symbol) const
    {
        for (const auto& row : m_rows) {
            if (row.symbol == symbol)
                return row.value;
        }
        return std::nullopt;
    }

private:
    std::span<const SymbolEntry<Value>> m_rows;
};

template <class Control>
Control* CIntegratedCamera::Impl::reachable(DUzEre::CallSite site)
{
    Control* owner = control<Control>().get();
    if (!owner) {
        record(IntegratedFailure::InvalidParameter, site);
        return nullptr;
    }
    if (!isOpen()) {
        failedAccess(site);
        return nullptr;
    }
    return owner;
}

/// Guarded: the control and a valid node must be there; a failed access is "unknow error", or "the camera has not
/// been opened" when it is closed.
template <class Control, class Node, class Use>
bool CIntegratedCamera::Impl::guarded(Node (Control::*feature)(), Use use, DUzEre::CallSite site)
{
    Control* owner = reachable<Control>(site);
    if (!owner)
        return false;
    Node node = (owner->*feature)();
    if (!node.isValid())
        return record(IntegratedFailure::InvalidAttribute, site);
    return use(node) || failedAccess(site);
}

template <class Control, class Node, class T>
bool CIntegratedCamera::Impl::read(Node (Control::*feature)(), T& value, DUzEre::CallSite site)
{
    return guarded(
        feature, [&](Node& node) { return node.getValue(value); }, site);
}

template <class Control, class Node, class T>
bool CIntegratedCamera::Impl::write(Node (Control::*feature)(), T value, DUzEre::CallSite site)
{
    return guarded(
        feature, [&](Node& node) { return node.setValue(value); }, site);
}

/// Direct: the node is used without asking whether it is valid; a failure logs the shortcut's own line and records
/// exactly one code, by whether the camera is open. A closed camera is not written.
template <class Node, class Use, class Line>
bool CIntegratedCamera::Impl::direct(Node (IAcquisitionControl::*feature)(), Use use, Line failureLine,
                                     DUzEre::CallSite site)
{
    const auto& owner = control<IAcquisitionControl>();
    if (!owner)
        return record(IntegratedFailure::InvalidParameter, site);
    if (isOpen()) {
        Node node = ((*owner).*feature)();
        if (use(node))
            return true;
    }
    failureLine(site);
    return record(isOpen() ? IntegratedFailure::Unknown : IntegratedFailure::NotOpened, site);
}

/// For a table reader: the row of the node's current symbol goes into `value`; a symbol without a row leaves it.
template <class Value, class Out>
auto readSymbol(const SymbolTable<Value>& table, Out& value)
{
    return [&table, &value](const CEnumNode& node) {
        Infra::CString symbol;
        if (!node.getValueSymbol(symbol))
            return false;
        if (const auto found = table.valueOf(symbol.c_str()))
            value = static_cast<Out>(*found);
        return true;
    };
}

/// For a table writer: writes the symbol of `value`'s row; a value without a row gives `missing`.
template <class Value>
auto writeSymbol(const SymbolTable<Value>& table, Value value, bool missing = false)
{
    return [&table, value, missing](CEnumNode& node) {
        const auto symbol = table.symbolOf(value);
        return symbol ? node.setValueBySymbol(Infra::CString(*symbol)) : missing;
    };
}

} // namespace Korva::GenICam
