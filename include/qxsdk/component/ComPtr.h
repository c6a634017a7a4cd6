#pragma once

#include "qxsdk/component/Client.h"
#include "qxsdk/infra/String.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace Korva::Component {

namespace Detail {

/// What TComPtr and getComponentInstance are made of. Any thread may call any function.
class QX_API CComponentHelper {
public:
    /// Both return the new count, or 0 for null.
    static int addRef(IUnknown* object);
    static int release(IUnknown* object);

    /// Hands out a new object: its creation reference becomes the caller's. Null sets errorCreateObjectFailed.
    static IUnknown* makeComponentObject(IUnknown* object);
    /// Hands out an object that may be shared: every holder but the first adds a reference. Null sets
    /// errorGetInstanceFailed.
    static IUnknown* makeComponentInstance(IUnknown* object);

    /// The factory of the pair, or null: with errorInterfaceNotFound or errorClassNotFound if the pair was never
    /// registered, without an error if it has been unregistered. An empty serverUri, or the user id -1, asks for a
    /// local component and sets client to null; otherwise the caller owns one reference to the client. A server URI
    /// finds or creates the client and logs it in (errorClientNotFound without a client factory for the class id up
    /// to its first dot, errorClientNotExist if that makes none); a user id only finds one.
    static IFactoryUnknown* getComponentFactory(const char* interfaceId, const ClassID& classId,
                                                const Infra::CString& serverUri, IClient*& client);
    static IFactoryUnknown* getComponentFactory(const char* interfaceId, const ClassID& classId, int userId,
                                                IClient*& client);

    /// Makes the client's user the calling thread's current one; false, changing nothing, for null.
    static bool setAsCurrentUser(IClient* client);
};

} // namespace Detail

/// Holds one reference to a component, and one to the client through which it was obtained, if any.
template <class T>
class TComPtr {
    using Helper = Detail::CComponentHelper;

public:
    TComPtr() noexcept = default;
    TComPtr(std::nullptr_t) noexcept {}
    /// Adopts references that the caller holds; it adds none.
    explicit TComPtr(T* object, IClient* client = nullptr) noexcept : m_object(object), m_client(client) {}
    TComPtr(TComPtr&& other) noexcept { swap(other); }

    TComPtr(const TComPtr& other) : m_object(other.m_object), m_client(other.m_client)
    {
        Helper::addRef(m_object);
        Helper::addRef(m_client);
    }

    template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    TComPtr(TComPtr<U> other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_client(std::exchange(other.m_client, nullptr))
    {}

    ~TComPtr()
    {
        Helper::release(m_object);
        Helper::release(m_client);
    }

    TComPtr& operator=(TComPtr other) noexcept
    {
        swap(other);
        return *this;
    }

    void swap(TComPtr& other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_client, other.m_client);
    }

    void reset() noexcept { TComPtr().swap(*this); }

    /// Makes the client's user the current one. Does not test the object.
    T* operator->() const
    {
        if (m_client)
            Helper::setAsCurrentUser(m_client);
        return m_object;
    }

    T& operator*() const { return *operator->(); }
    T* get() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool operator==(const TComPtr& other) const noexcept { return m_object == other.m_object; }
    bool operator!=(const TComPtr& other) const noexcept { return m_object != other.m_object; }

private:
    template <class U>
    friend class TComPtr;

    T* m_object = nullptr;
    IClient* m_client = nullptr;
};

} // namespace Korva::Component
