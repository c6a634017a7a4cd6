#pragma once

#include "qxsdk/memory/SharedPtr.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Korva::Infra {

/// A callback that can be compared, so that the value which attached it can also detach it.
///
///     TFunction1<void, int> plain(&onValue);
///     TFunction1<void, int> member(&CViewer::onValue, &viewer);       // the viewer must outlive every copy
///     TFunction1<void, int> shared(&CViewer::onValue, sharedViewer);  // every copy keeps the viewer alive
///     TFunction1<void, int> closure([&](int value) { ... });          // equal only to its own copies
///
/// Copying never allocates, and copies may be made and destroyed on different threads.
template <class R, class... Args>
class TFunction {
    template <class Method, class X>
    using IfMethodOf =
        std::enable_if_t<std::is_member_function_pointer_v<Method> && std::is_invocable_r_v<R, Method, X*, Args...>,
                         int>;
    template <class F>
    using IfFunctionObject = std::enable_if_t<std::conjunction_v<std::negation<std::is_same<F, TFunction>>,
                                                                 std::is_class<F>, std::is_invocable_r<R, F&, Args...>>,
                                              int>;

public:
    using Plain = R (*)(Args...);

    TFunction() noexcept = default;
    TFunction(Plain function) noexcept { bindPlain(function); }

    template <class Method, class X, IfMethodOf<Method, X> = 0>
    TFunction(Method method, X* object) noexcept
    {
        bindMember(Kind::RawMember, method, object);
    }

    template <class Method, class X, IfMethodOf<Method, X> = 0>
    TFunction(Method method, const Memory::TSharedPtr<X>& object) noexcept : m_owner(object)
    {
        bindMember(Kind::SharedMember, method, object.get());
    }

    template <class F, IfFunctionObject<F> = 0>
    TFunction(F function)
    {
        if constexpr (std::is_convertible_v<F, Plain>)
            bindPlain(function);
        else
            *this = TFunction(&Closure<F>::call, Memory::makeShared<Closure<F>>(std::move(function)));
    }

    // No move operations: a wrapper that was moved from would still name the object that it no longer keeps alive.
    TFunction(const TFunction&) noexcept = default;
    TFunction& operator=(const TFunction&) noexcept = default;

    /// True if there is something to call. A null function or object gives an empty wrapper.
    explicit operator bool() const noexcept { return m_kind != Kind::Empty; }
    bool empty() const noexcept { return m_kind == Kind::Empty; }

    /// The same function, bound in the same way to the same object. An empty wrapper equals nothing.
    bool operator==(const TFunction& other) const noexcept
    {
        return !empty() && m_kind == other.m_kind && m_object == other.m_object &&
               std::memcmp(m_function, other.m_function, sizeof m_function) == 0;
    }

    bool operator!=(const TFunction& other) const noexcept { return !(*this == other); }

    /// Calls the function. An empty wrapper throws the int -1.
    R operator()(Args... args) const
    {
        if (empty())
            throw -1;
        return m_invoke(*this, std::forward<Args>(args)...);
    }

private:
    enum class Kind : uint32_t { SharedMember, RawMember, PlainFunction, Empty };

    template <class F>
    struct Closure {
        explicit Closure(F&& from) : function(std::move(from)) {}
        R call(Args... args) { return static_cast<R>(function(std::forward<Args>(args)...)); }
        F function;
    };

    template <class Pointer>
    void store(Kind kind, Pointer function) noexcept
    {
        static_assert(sizeof function <= sizeof m_function);
        m_kind = kind;
        std::memcpy(m_function, &function, sizeof function);
    }

    template <class Pointer>
    Pointer stored() const noexcept
    {
        Pointer function;
        std::memcpy(&function, m_function, sizeof function);
        return function;
    }

    void bindPlain(Plain function) noexcept
    {
        if (!function)
            return;
        store(Kind::PlainFunction, function);
        m_invoke = [](const TFunction& self, Args&&... args) -> R {
            return self.template stored<Plain>()(std::forward<Args>(args)...);
        };
    }

    /// Keeps the object as the class that declares the method, so that it compares equal through any derived type.
    template <class Signature, class Class, class X>
    void bindMember(Kind kind, Signature Class::*method, X* object) noexcept
    {
        if (!method || !object)
            return;
        store(kind, method);
        m_object = const_cast<Class*>(static_cast<const Class*>(object));
        m_invoke = [](const TFunction& self, Args&&... args) -> R {
            const auto member = self.template stored<Signature Class::*>();
            return static_cast<R>((static_cast<Class*>(self.m_object)->*member)(std::forward<Args>(args)...));
        };
    }

    Kind m_kind = Kind::Empty;
    void* m_function[2] = {}; ///< The bytes of a function pointer, or of a member pointer, which is two words.
    void* m_object = nullptr;
    R (*m_invoke)(const TFunction&, Args&&...) = nullptr;
    Memory::TSharedPtr<const void> m_owner; ///< Last, so that an assignment is complete when the old object goes.
};

template <class R, class A1>
using TFunction1 = TFunction<R, A1>;
template <class R, class A1, class A2>
using TFunction2 = TFunction<R, A1, A2>;
template <class R, class A1, class A2, class A3, class A4>
using TFunction4 = TFunction<R, A1, A2, A3, A4>;
template <class R, class A1, class A2, class A3, class A4, class A5>
using TFunction5 = TFunction<R, A1, A2, A3, A4, A5>;

} // namespace Korva::Infra
