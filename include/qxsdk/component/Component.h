#pragma once

#include "qxsdk/component/ComPtr.h"
#include "qxsdk/infra/Vector.h"

#include <tuple>
#include <utility>

namespace Korva::Component {

namespace Detail {

template <class T, class Arguments, size_t... CreateArgument>
TComPtr<T> createComponent(Arguments arguments, std::index_sequence<CreateArgument...>)
{
    using Factory = typename T::IFactory;
    constexpr size_t classId = sizeof...(CreateArgument);

    IClient* client = nullptr;
    auto* factory = dynamic_cast<Factory*>(CComponentHelper::getComponentFactory(
        T::iid(), std::get<classId>(arguments), std::get<classId + 1>(arguments), client));
    const TComPtr<IClient> clientReference(client);
    if (!factory)
        return {};

    IUnknown* made = factory->create(std::get<CreateArgument>(std::move(arguments))...);
    const TComPtr<IUnknown> madeReference(T::sharesInstances ? CComponentHelper::makeComponentInstance(made)
                                                             : CComponentHelper::makeComponentObject(made));
    T* object = dynamic_cast<T*>(made);
    CComponentHelper::addRef(object);
    CComponentHelper::addRef(client);
    return TComPtr<T>(object, client);
}

} // namespace Detail

/// Obtains a component from the factory registered for T::iid() and a class id. The arguments are those of
/// the factory's create, then the ClassID, then the server URI ("" for a local component):
///
///     TComPtr<IExample> example = getComponentInstance<IExample>(42, ClassID("Mine"), "");
///
/// On failure the result is empty and the last error says why.
template <class T, class... Args>
TComPtr<T> getComponentInstance(Args&&... args)
{
    static_assert(sizeof...(Args) >= 2, "the last two arguments are the class id and the server URI");
    return Detail::createComponent<T>(std::forward_as_tuple(std::forward<Args>(args)...),
                                      std::make_index_sequence<sizeof...(Args) - 2>());
}

/// The class ids that were ever registered under an interface id, in ascending byte order.
class QX_API ClassIDList {
public:
    explicit ClassIDList(const char* interfaceId);
    ~ClassIDList();

    uint64_t count() const;
    /// The index must be below count().
    Infra::CString operator[](int index) const;

private:
    const std::unique_ptr<Infra::TVector<Infra::CString>> m_classIds;
};

} // namespace Korva::Component
