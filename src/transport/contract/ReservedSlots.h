#pragma once

#include "qxsdk/component/Unknown.h"
#include "transport/contract/TLErrors.h"

#include <type_traits>

namespace Korva::KRGenTL {

/// Names one of an interface's reserved slots, counted from 1.
template <unsigned Slot>
using ReservedSlot = std::integral_constant<unsigned, Slot>;

/// The base of a transport-layer interface: a component, and `Count` slots kept free for operations to come. Nothing
/// calls them, and each answers as an operation that a stack does not implement.
template <unsigned Count>
class TReservedSlots : public TReservedSlots<Count - 1> {
public:
    static constexpr unsigned reservedSlotCount = Count;

    using TReservedSlots<Count - 1>::reserved;
    virtual bool reserved(ReservedSlot<Count>) { return notSupported(); }
};

template <>
class TReservedSlots<0> : public Component::IUnknown {
public:
    static constexpr unsigned reservedSlotCount = 0;

    void reserved(ReservedSlot<0>) = delete;
};

} // namespace Korva::KRGenTL
