/*
 * Checks the reserved slots of the five transport interfaces and the life of their registered
 * factories, using bare implementations that do next to nothing. The slot test calls every
 * reserved slot of a temporary object and reads the thread's answer from the last error. The
 * factory test runs in a child process, because what it looks at happens while that process exits.
 */
#include "transport/common/Factories.h"

#include "qxsdk/component/ComPtr.h"
#include "qxsdk/infra/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace Korva::KRGenTL {
namespace {

constexpr char ClassId[] = "ExitVision";

Infra::CVersion versionOf(const char* name)
{
    return {name, 0, 0, 1, "", __DATE__};
}

struct System : ITLSystem {
    // Does nothing, unlike the destroy() of the other four, which deletes the object and so may
    // only be called on one made with new.
    void destroy() override {}
    Infra::CVersion getVersion() override { return versionOf("System"); }
};

struct Interface : ITLInterface {
    explicit Interface(const CTLInfo& info = {}) : m_info(info) {}
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return versionOf("Interface"); }
    bool discoveryDeviceList() override { return true; }
    void getInformation(CTLInfo& info) override { info = m_info; }
    void getDeviceList(std::vector<CTLInfo>& devices) override { devices.clear(); }
    std::string getName() override { return {}; }
    // The comma stores the information first and then returns true.
    bool setInformation(const CTLInfo& info) override { return m_info = info, true; }
    const CTLInfo& key() const { return m_info; }

    CTLInfo m_info;
};

struct Device : ITLDevice {
    // Both parameters are ignored; their defaults let the slot test write Device().
    Device(const CTLInfo& = {}, TLInterfacePtr = {}) {}
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return versionOf("Device"); }
    std::string getName() override { return {}; }
    void getInformation(CTLInfo& info) override { info = {}; }
};

struct Stream : ITLStream {
    explicit Stream(uint16_t = 0) {}
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return versionOf("Stream"); }
};

struct FrameBuffer : ITLFrameBuffer {
    explicit FrameBuffer(TLInterfacePtr = {}) {}
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return versionOf("FrameBuffer"); }
};

/// Whether every reserved slot of the object answers as an operation that it does not implement.
template <class Object, unsigned... Slots>
bool refusesEach(Object& object, std::integer_sequence<unsigned, Slots...>)
{
    // The argument is evaluated before the body runs, so the last error read here is the one that
    // the slot has just set. It is cleared afterwards, so that the next slot cannot pass on an
    // error left by this one.
    const auto refuses = [](bool answer) {
        const bool refused = !answer && Infra::getLastError() == TLError::NotSupported;
        Infra::setLastError(0);
        return refused;
    };
    // The sequence counts from 0 and the slots from 1: a count of 4 calls ReservedSlot<1> to
    // ReservedSlot<4>. The fold stops at the first slot that does not refuse.
    return (refuses(object.reserved(ReservedSlot<Slots + 1>())) && ...);
}

template <class Object>
std::pair<unsigned, bool> reservedSlotsOf(Object&& object)
{
    // For an lvalue argument Object is deduced as a reference, which has no members to name, so
    // the reference is taken off first.
    constexpr unsigned count = std::remove_reference_t<Object>::reservedSlotCount;
    return {count, refusesEach(object, std::make_integer_sequence<unsigned, count>())};
}

TEST(Factories, EveryInterfaceKeepsItsReservedSlotsAndTheyRefuse)
{
    Infra::setLastError(0);
    EXPECT_EQ(reservedSlotsOf(System()), std::pair(30u, true));
    EXPECT_EQ(reservedSlotsOf(Interface()), std::pair(26u, true));
    EXPECT_EQ(reservedSlotsOf(Device()), std::pair(27u, true));
    EXPECT_EQ(reservedSlotsOf(Stream()), std::pair(4u, true));
    EXPECT_EQ(reservedSlotsOf(FrameBuffer()), std::pair(13u, true));
}

/// The registry outlives every exit handler, and the handlers registered first run last.
template <class Interface>
bool isRegistered()
{
    Component::IClient* client = nullptr;
    return Component::Detail::CComponentHelper::getComponentFactory(Interface::iid(), ClassId, "", client) != nullptr;
}

void registerTwiceAndExit()
{
    // Set up before registerFactories(), so that it runs after any exit handler which registering
    // adds. It leaves through _exit(), since calling exit() again from a handler is undefined.
    std::atexit([] {
        const bool gone = !isRegistered<ITLSystem>() && !isRegistered<ITLInterface>() && !isRegistered<ITLDevice>() &&
                          !isRegistered<ITLStream>() && !isRegistered<ITLFrameBuffer>();
        ::_exit(gone ? 0 : 1);
    });
    // The second round registers the same class id again; one removal at exit must still leave
    // nothing behind.
    for (int round = 0; round < 2; ++round) {
        registerFactories<TSystemFactory<System>, TInterfaceFactory<Interface>, TDeviceFactory<Device>,
                          TStreamFactory<Stream>, TFrameBufferFactory<FrameBuffer>>(ClassId);
    }
    const bool registered = isRegistered<ITLSystem>() && isRegistered<ITLInterface>() && isRegistered<ITLDevice>() &&
                            isRegistered<ITLStream>() && isRegistered<ITLFrameBuffer>();
    std::exit(registered ? 0 : 2);
}

TEST(FactoriesDeathTest, AStacksFactoriesAreRegisteredOnceAndUnregisteredAtExit)
{
    // The statement runs in a child process, so that its exit does not end the test run.
    EXPECT_EXIT(registerTwiceAndExit(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Korva::KRGenTL
