#include "core/FakeStack.h"

#include "foundation/component/FactoryRegistry.h"

#include <algorithm>

using namespace Korva;
using namespace Korva::GenICam;
using namespace Korva::KRGenTL;

namespace {

using StatePtr = std::shared_ptr<FakeStack::State>;

template <class Interface>
class Fake : public Interface {
public:
    Fake(StatePtr state, CTLInfo info) : m_state(std::move(state)), m_info(std::move(info)) {}

    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return {"Fake", 0, 0, 1, "0", "Jan  1 2025"}; }
    std::string getName() override { return "Fake"; }
    void getInformation(CTLInfo& info) override { info = m_info; }
    bool setInformation(const CTLInfo& info) override
    {
        m_info = info;
        return true;
    }

protected:
    const StatePtr m_state;
    CTLInfo m_info;
};

class FakeInterface : public Fake<ITLInterface> {
public:
    using Fake::Fake;

    bool discoveryDeviceList() override
    {
        if (m_state->onSearch)
            m_state->onSearch();
        return !m_state->searchFails;
    }

    void getDeviceList(std::vector<CTLInfo>& devices) override
    {
        devices = std::ranges::find(m_state->ports, m_info, &FakeStack::Port::info)->devices;
    }

    bool enablePTP(bool on) override
    {
        m_state->clockMasterUsers += on ? 1 : -1;
        return true;
    }
};

class FakeDevice : public Fake<ITLDevice> {
public:
    FakeDevice(StatePtr state, CTLInfo info, uint32_t type) : Fake(std::move(state), std::move(info)), m_type(type) {}

    bool isConnected(bool) override
    {
        return std::ranges::count(m_state->open, m_info.value(InfoKey::SerialNumber)) != 0;
    }
    bool disConnect() override { return true; }
    bool getType(uint32_t& type) override
    {
        type = m_type;
        return true;
    }

private:
    const uint32_t m_type;
};

template <class Interface>
struct Factory : Interface::IFactory {
    Factory(uint32_t technologyNumber, StatePtr stackState) : number(technologyNumber), state(std::move(stackState))
    {
        // The real stacks register theirs when the system starts: that must not replace this one.
        CInternalSystem::getInstance();
        replaced =
            Component::Detail::FactoryRegistry::instance().find(Interface::iid(), getClassID()).value_or(nullptr);
        this->registerFactory(Interface::iid());
    }
    ~Factory() override
    {
        this->unregisterFactory(Interface::iid());
        if (replaced)
            replaced->registerFactory(Interface::iid());
    }

    const char* getClassID() final { return getInterfaceTypeName(number); }

    const uint32_t number;
    const StatePtr state;
    Component::IFactoryUnknown* replaced = nullptr;
};

struct InterfaceFactory : Factory<ITLInterface> {
    using Factory::Factory;
    ITLInterface* create(const CTLInfo& info) override { return new FakeInterface(state, info); }
};

struct DeviceFactory : Factory<ITLDevice> {
    using Factory::Factory;
    ITLDevice* create(const CTLInfo& info, TLInterfacePtr) override
    {
        return state->makeDevice ? state->makeDevice(info) : new FakeDevice(state, info, number);
    }
};

} // namespace

struct FakeStack::Factories {
    InterfaceFactory interfaces;
    DeviceFactory devices;
};

/// The registry registers the real stacks when it is made: a fake's factories come after them, and so replace them.
static uint32_t afterTheRealStacks(uint32_t technologyNumber)
{
    CInternalSystem::getInstance();
    return technologyNumber;
}

FakeStack::FakeStack(uint32_t technologyNumber)
    : m_technology(afterTheRealStacks(technologyNumber)),
      m_factories(new Factories{{technologyNumber, m_state}, {technologyNumber, m_state}})
{
    installInterfaceLister(m_technology, [state = m_state](std::vector<CTLInfo>& interfaces, const auto&) {
        for (const Port& port : state->ports)
            interfaces.push_back(port.info);
    });
}

FakeStack::~FakeStack()
{
    *m_state = {};
    CInternalSystem::CameraList none;
    CInternalSystem::getInstance()->discovery(none, static_cast<int>(technology(m_technology).bit()));
    installInterfaceLister(m_technology, {});
}

void FakeStack::setDevices(std::vector<CTLInfo> devices)
{
    m_state->ports = {{{{"Port ID", getInterfaceTypeName(m_technology)}}, std::move(devices)}};
}

CTLInfo deviceRecord(const std::string& serialNumber, const std::vector<CTLInfo::Entry>& entries)
{
    CTLInfo record = {{InfoKey::Vendor, "V"}, {InfoKey::SerialNumber, serialNumber}};
    for (const auto& [name, value] : entries)
        record.addMeta(name, value);
    if (!record.find(InfoKey::Model))
        record.addMeta(InfoKey::Model, "M");
    return record;
}
