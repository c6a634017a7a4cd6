#pragma once

#include "foundation/utils/NeverDestroyed.h"
#include "qxsdk/component/ObjectTable.h"
#include "transport/contract/TLDevice.h"
#include "transport/contract/TLSystem.h"

/// The factories of a stack, which differ only in the class that they make:
///
///     registerFactories<TSystemFactory<CMySystem>, TInterfaceFactory<CMyInterface>>("MyVision");
namespace Korva::KRGenTL {

/// Registered for as long as it exists.
template <class Interface>
class TFactory : public Interface::IFactory {
public:
    /// `classId` is a literal.
    explicit TFactory(const char* classId) : m_classId(classId) { this->registerFactory(Interface::iid()); }
    ~TFactory() override { unregister(); }

    void unregister() { this->unregisterFactory(Interface::iid()); }

    const char* getClassID() final { return m_classId; }

private:
    const char* const m_classId;
};

template <class System>
class TSystemFactory final : public TFactory<ITLSystem> {
public:
    using TFactory::TFactory;

    ITLSystem* create() override
    {
        static NeverDestroyed<System> system;
        return &*system;
    }
};

/// `Interface` is made from its information record, and gives the current one as key().
template <class Interface>
class TInterfaceFactory final : public TFactory<ITLInterface> {
public:
    using TFactory::TFactory;

    ITLInterface* create(const CTLInfo& info) override { return m_table.findOrCreate<Interface>(info); }

private:
    Component::Detail::CObjectTable m_table;
};

template <class Device>
class TDeviceFactory final : public TFactory<ITLDevice> {
public:
    using TFactory::TFactory;

    ITLDevice* create(const CTLInfo& info, TLInterfacePtr parent) override
    {
        return new (std::nothrow) Device(info, std::move(parent));
    }
};

template <class Stream>
class TStreamFactory final : public TFactory<ITLStream> {
public:
    using TFactory::TFactory;

    ITLStream* create(uint16_t channel) override { return new (std::nothrow) Stream(channel); }
};

template <class FrameBuffer>
class TFrameBufferFactory final : public TFactory<ITLFrameBuffer> {
public:
    using TFactory::TFactory;

    ITLFrameBuffer* create(TLInterfacePtr parent) override { return new (std::nothrow) FrameBuffer(std::move(parent)); }
};

/// Takes a factory out of the registry when the process exits.
template <class Factory>
class TExitUnregistration {
public:
    explicit TExitUnregistration(Factory& factory) : m_factory(factory) {}
    ~TExitUnregistration() { m_factory.unregister(); }

private:
    Factory& m_factory;
};

/// Registers the factory at the first call, and unregisters it at exit. The factory itself is never destroyed, so that
/// a lookup that met the exit still holds a working one.
template <class Factory>
void registerFactoryOnce(const char* classId)
{
    static NeverDestroyed<Factory> factory(classId);
    static const TExitUnregistration<Factory> unregistration(*factory);
}

template <class... Factories>
void registerFactories(const char* classId)
{
    (registerFactoryOnce<Factories>(classId), ...);
}

} // namespace Korva::KRGenTL
