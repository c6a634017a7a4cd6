// The simulated drivers behind the driver-module table, with the control functions of SimDrivers.h.

#include "include/qxsdk/driver/driver_module.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "sim/clcard/ClCard.h"
#include "sim/module/SimDrivers.h"
#include "sim/pcie/PcieCamera.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <variant>

#ifndef QXSIM_TABLE_VERSION
#define QXSIM_TABLE_VERSION QX_DRIVER_TABLE_VERSION
#endif

#define QXSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Korva::Platform::Device;
using Korva::Platform::Driver;

enum FamilyIndex : size_t { gigeCard, pcie, clCard, familyCount };
constexpr std::array<const char*, familyCount> familyNames = {"GigECard", "PCIe", "CLCard"};

/// A GigE card and the link and camera behind its one port.
struct PluggedCard {
    std::shared_ptr<Sim::Card> card;
    Sim::Link* link;
};

using Plugged = std::variant<PluggedCard, std::shared_ptr<Sim::PcieCamera>, std::shared_ptr<Sim::ClCard>>;

std::string pathOf(const Plugged& device)
{
    return std::visit(
        [](const auto& each) {
            if constexpr (std::is_same_v<std::decay_t<decltype(each)>, PluggedCard>)
                return each.card->path();
            else
                return each->path();
        },
        device);
}

/// A family's present devices, and the simulated driver that serves them; it is made anew at each change.
struct Family {
    std::mutex mutex;
    std::vector<Plugged> devices;
    std::shared_ptr<Driver> driver;
    QX_DriverListener listener = nullptr;
    void* listenerContext = nullptr;
    std::string version;
    /// The number of each path that a device was plugged in under: the device plugged in there again is the same one.
    std::map<std::string, unsigned> numbers;
    std::atomic<int> openDevices = 0; ///< opened through the table and not yet closed
    /// Of QXSIM_holdCloses(): apart from the family's lock, which a close that is held must not keep from the others.
    std::mutex closeMutex;
    std::condition_variable closesLetGo;
    bool holdingCloses = false;
    int heldCloses = 0;
};

struct Module {
    std::array<Family, familyCount> families;
    std::mutex rigMutex;
    std::unique_ptr<Sim::Rig> rig; ///< made with the first GigE card, inside the caller's namespace
    unsigned links = 0;
};

/// Never destroyed, and kept mapped by the link (-z nodelete): the library may close devices at its very exit, and the
/// tests and the loader's refusals of a table load and drop the module more than once.
Module& module()
{
    static Module& state = *new Module;
    return state;
}

std::shared_ptr<Driver> makeDriver(size_t family, const std::vector<Plugged>& devices)
{
    switch (family) {
    case gigeCard: {
        std::vector<std::shared_ptr<Sim::Card>> cards;
        for (const Plugged& device : devices)
            cards.push_back(std::get<PluggedCard>(device).card);
        return Sim::makeCardDriver(std::move(cards));
    }
    case pcie: {
        std::vector<std::shared_ptr<Sim::PcieCamera>> cameras;
        for (const Plugged& device : devices)
            cameras.push_back(std::get<std::shared_ptr<Sim::PcieCamera>>(device));
        return Sim::makePcieDriver(std::move(cameras));
    }
    default: {
        std::vector<std::shared_ptr<Sim::ClCard>> cards;
        for (const Plugged& device : devices)
            cards.push_back(std::get<std::shared_ptr<Sim::ClCard>>(device));
        return Sim::makeClCardDriver(std::move(cards));
    }
    }
}

/// Under the family's lock.
void remake(size_t index)
{
    Family& family = module().families[index];
    family.driver = makeDriver(index, family.devices);
    if (family.listener != nullptr) {
        const QX_DriverListener listener = family.listener;
        void* context = family.listenerContext;
        family.driver->listen(
            [listener, context](std::span<const uint8_t> record) { listener(context, record.data(), record.size()); });
    }
}

Family& family(size_t index)
{
    Family& each = module().families[index];
    const std::lock_guard lock(each.mutex);
    if (!each.driver) {
        remake(index);
        each.version = each.driver->version().value_or("");
    }
    return each;
}

std::shared_ptr<Driver> driverOf(size_t index)
{
    Family& each = family(index);
    const std::lock_guard lock(each.mutex);
    return each.driver;
}

/// The host's address of the n-th link that GigE cards were plugged in on: 10.200.n.1 for the first 256, then on
/// through 10.202.0.1 and up, for tests force cameras to 10.201.0.254 as an address of no link's network.
std::string linkHostAddress(unsigned made)
{
    constexpr unsigned perNetwork = 256;
    const unsigned network = made < perNetwork ? 200 : 202 + (made - perNetwork) / perNetwork;
    return "10." + std::to_string(network) + "." + std::to_string(made % perNetwork) + ".1";
}

/// A `loose` device leaves 0 what loose firmware or drivers leave 0.
Plugged makeDevice(size_t index, const std::string& path, unsigned number, bool loose)
{
    switch (index) {
    case gigeCard: {
        const std::lock_guard lock(module().rigMutex);
        if (!module().rig)
            module().rig = std::make_unique<Sim::Rig>();
        // The links outlive their cards, so they have names and networks of their own, apart from those of the rigs
        // that the program makes itself.
        const unsigned made = module().links++;
        Sim::Link& link =
            module().rig->addLink({.name = "qxcard" + std::to_string(made), .hostAddress = linkHostAddress(made)});
        // The camera is numbered as its card, so that a card plugged in again after a reset carries the same camera.
        char serialNumber[16];
        std::snprintf(serialNumber, sizeof serialNumber, "SIM%04u", number);
        module().rig->addCamera(link, {.serialNumber = serialNumber, .loose = loose});
        Sim::CardConfig config;
        config.path = path;
        config.serialNumber = "CARD000" + std::to_string(number);
        return PluggedCard{std::make_shared<Sim::Card>(config, std::vector<Sim::Link*>{&link}), &link};
    }
    case pcie: {
        Sim::PcieCameraConfig config;
        config.path = path;
        config.serialNumber = "PCIE000" + std::to_string(number);
        config.loose = loose;
        return std::make_shared<Sim::PcieCamera>(config);
    }
    default: {
        Sim::ClCardConfig config;
        config.path = path;
        config.loose = loose;
        return std::make_shared<Sim::ClCard>(config);
    }
    }
}

std::optional<size_t> familyIndex(const char* name)
{
    for (size_t index = 0; name != nullptr && index < familyCount; ++index)
        if (std::strcmp(name, familyNames[index]) == 0)
            return index;
    return std::nullopt;
}

/// The table of one family: each function finds the family's present driver.
template <size_t Index>
struct Table {
    static void list(QX_DriverNameSink sink, void* context)
    {
        for (const std::string& name : driverOf(Index)->list())
            sink(context, name.c_str());
    }

    static void* open(const char* name)
    {
        std::unique_ptr<Device> device = driverOf(Index)->open(name);
        if (device)
            ++module().families[Index].openDevices;
        return device.release();
    }

    static void close(void* device)
    {
        Family& each = module().families[Index];
        {
            std::unique_lock lock(each.closeMutex);
            ++each.heldCloses;
            each.closesLetGo.wait(lock, [&] { return !each.holdingCloses; });
            --each.heldCloses;
        }
        std::unique_ptr<Device>(static_cast<Device*>(device)).reset();
        --module().families[Index].openDevices;
    }

    static int32_t request(void* device, uint32_t code, const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                           uint32_t timeoutMs)
    {
        return static_cast<int32_t>(static_cast<Device*>(device)->request(
            code, std::span(in, inSize), std::span(out, outSize), std::chrono::milliseconds(timeoutMs)));
    }

    static void listen(QX_DriverListener listener, void* context)
    {
        Family& each = family(Index);
        const std::lock_guard lock(each.mutex);
        each.listener = listener;
        each.listenerContext = context;
        if (listener == nullptr)
            each.driver->listen(nullptr);
        else
            remake(Index);
    }

    static const char* driverVersion()
    {
        const Family& each = family(Index);
        return each.version.empty() ? nullptr : each.version.c_str();
    }

    static void* keepLentMemory(void* device)
    {
        std::shared_ptr<const void> memory = static_cast<Device*>(device)->lentMemory();
        return memory ? new std::shared_ptr<const void>(std::move(memory)) : nullptr;
    }

    static void releaseLentMemory(void* keeper) { delete static_cast<std::shared_ptr<const void>*>(keeper); }

    static constexpr QX_DriverTable table = {
        QXSIM_TABLE_VERSION, list, open, close, request, listen, driverVersion, keepLentMemory, releaseLentMemory};
};

constexpr std::array<const QX_DriverTable*, familyCount> tables = {&Table<gigeCard>::table, &Table<pcie>::table,
                                                                   &Table<clCard>::table};

// The values of the request results are those of the table.
static_assert(static_cast<int>(Korva::Platform::RequestResult::done) == QX_DRIVER_DONE);
static_assert(static_cast<int>(Korva::Platform::RequestResult::refused) == QX_DRIVER_REFUSED);
static_assert(static_cast<int>(Korva::Platform::RequestResult::failed) == QX_DRIVER_FAILED);
static_assert(static_cast<int>(Korva::Platform::RequestResult::timedOut) == QX_DRIVER_TIMED_OUT);

/// Calls `change` on the device of the family with that path, under the family's lock.
template <class Change>
int withDevice(const char* familyName, const char* path, Change change)
{
    const std::optional<size_t> index = familyIndex(familyName);
    if (!index || path == nullptr)
        return -1;
    Family& each = family(*index);
    const std::lock_guard lock(each.mutex);
    const auto found =
        std::ranges::find_if(each.devices, [&](const Plugged& device) { return pathOf(device) == path; });
    return change(*index, each, found);
}

int plug(const char* familyName, const char* path, bool loose)
{
    try {
        return withDevice(familyName, path, [&](size_t index, Family& each, auto found) {
            if (found != each.devices.end())
                return -1;
            const unsigned number = each.numbers.try_emplace(path, each.numbers.size() + 1).first->second;
            each.devices.push_back(makeDevice(index, path, number, loose));
            remake(index);
            return 0;
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "simulated driver: %s\n", error.what());
        return -1;
    }
}

} // namespace

QXSIM_EXPORT const QX_DriverTable* QX_getDriverModule(const char* family)
{
    const std::optional<size_t> index = familyIndex(family);
    return index ? tables.at(*index) : nullptr;
}

QXSIM_EXPORT int QXSIM_plug(const char* familyName, const char* path)
{
    return plug(familyName, path, false);
}

QXSIM_EXPORT int QXSIM_plugLoose(const char* familyName, const char* path)
{
    return plug(familyName, path, true);
}

QXSIM_EXPORT int QXSIM_unplug(const char* familyName, const char* path)
{
    return withDevice(familyName, path, [&](size_t index, Family& each, auto found) {
        if (found == each.devices.end())
            return -1;
        // The device leaves the bus: a handle that is still open on it fails from now on, as one of a device that was
        // pulled out does, and keeps it until it is closed. The GigE card's link stays, cut off, for the rig keeps its
        // links to the end.
        if (const auto* card = std::get_if<PluggedCard>(&*found)) {
            card->link->setCable(false);
            card->card->setInReset(true);
        }
        if (const auto* camera = std::get_if<std::shared_ptr<Sim::PcieCamera>>(&*found))
            (*camera)->pullOut();
        if (const auto* card = std::get_if<std::shared_ptr<Sim::ClCard>>(&*found))
            (*card)->setInReset(true);
        each.devices.erase(found);
        remake(index);
        return 0;
    });
}

QXSIM_EXPORT int QXSIM_setLink(const char* familyName, const char* path, int up)
{
    return withDevice(familyName, path, [&](size_t, Family& each, auto found) {
        if (found == each.devices.end())
            return -1;
        if (const auto* card = std::get_if<PluggedCard>(&*found)) {
            card->link->setCable(up != 0);
            return 0;
        }
        if (const auto* camera = std::get_if<std::shared_ptr<Sim::PcieCamera>>(&*found)) {
            (*camera)->setSilent(up == 0);
            return 0;
        }
        return -1;
    });
}

QXSIM_EXPORT int QXSIM_postEvent(const char* familyName, const char* path, unsigned port, unsigned short eventId)
{
    return withDevice(familyName, path, [&](size_t, Family& each, auto found) {
        const auto* card = found == each.devices.end() ? nullptr : std::get_if<std::shared_ptr<Sim::ClCard>>(&*found);
        if (card == nullptr || port >= Sim::ClCardConfig().cameras.size())
            return -1;
        (*card)->postEvent(port, eventId, 0, {});
        return 0;
    });
}

QXSIM_EXPORT int QXSIM_reset()
{
    for (size_t index = 0; index < familyCount; ++index) {
        std::vector<std::string> paths;
        {
            Family& each = family(index);
            const std::lock_guard lock(each.mutex);
            for (const Plugged& device : each.devices)
                paths.push_back(pathOf(device));
        }
        for (const std::string& path : paths)
            QXSIM_unplug(familyNames[index], path.c_str());
        // The next device is numbered as the first one was.
        Family& each = family(index);
        const std::lock_guard lock(each.mutex);
        each.numbers.clear();
    }
    return 0;
}

QXSIM_EXPORT int QXSIM_openDevices(const char* familyName)
{
    const std::optional<size_t> index = familyIndex(familyName);
    return index ? module().families[*index].openDevices.load() : -1;
}

QXSIM_EXPORT int QXSIM_holdCloses(const char* familyName, int hold)
{
    const std::optional<size_t> index = familyIndex(familyName);
    if (!index)
        return -1;
    Family& each = module().families[*index];
    const std::lock_guard lock(each.closeMutex);
    each.holdingCloses = hold != 0;
    each.closesLetGo.notify_all();
    return 0;
}

QXSIM_EXPORT int QXSIM_heldCloses(const char* familyName)
{
    const std::optional<size_t> index = familyIndex(familyName);
    if (!index)
        return -1;
    Family& each = module().families[*index];
    const std::lock_guard lock(each.closeMutex);
    return each.heldCloses;
}
