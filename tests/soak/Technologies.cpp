// The table of technologies: how each simulated device is installed, found, checked and harmed. Everything else of the
// run is the same for all of them.

#include "platform/Driver.h"
#include "platform/UsbHost.h"
#include "qxsdk/genicam/System.h"
#include "sim/Picture.h"
#include "sim/Rig.h"
#include "sim/SerialCamera.h"
#include "sim/card/Card.h"
#include "sim/clcard/ClCard.h"
#include "sim/pcie/PcieCamera.h"
#include "sim/usb/U3vCamera.h"
#include "soak/Journal.h"
#include "soak/Mischief.h"
#include "soak/Technology.h"
#include "support/Environment.h"
#include "transport/common/ClserProxy.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace std::chrono_literals;
using Korva::GenICam::CSystem;
using Korva::Platform::DriverFamily;

namespace Soak {
namespace {

constexpr uint32_t Mono8 = 0x01080001;
// The Technology of the CameraLink card hands this bit to IQX_EnumDevices as its mask, both when
// it looks for the ports' keys and in discover().
constexpr uint32_t CameraLinkCardMask = 1u << 6;

/// Whether the frame is whole, Mono8, and each of its `width x height` bytes is `pixel(block id, index)`.
template <class Pixel>
bool hasPicture(const IQX_Frame& frame, Pixel pixel)
{
    const IQX_FrameInfo& info = frame.frameInfo;
    // The width is widened first, so that the product is formed in size_t.
    const size_t size = size_t{info.imageWidth} * info.imageHeight;
    // These checks must precede the loop. With fewer bytes than `size` it would read past the
    // image, and with a size of 0 it would compare nothing and accept an empty picture.
    if (info.frameStatus != 0 || info.imagePixelFormat != Mono8 || info.imageSize < size || size == 0)
        return false;
    // Every byte is compared, not a sample, and the first that differs settles it. The width is
    // handed on as well, for pictures that are defined by column and row.
    for (size_t index = 0; index < size; ++index) {
        if (frame.pData[index] != pixel(info.blockID, index, info.imageWidth))
            return false;
    }
    return true;
}

/// The key of the first device that a discovery of `mask` lists and `fits`; the run ends if none comes.
std::string findKey(uint32_t mask, const std::function<bool(const IQX_DeviceInfo&)>& fits, const std::string& what)
{
    // Lives outside the lambda, which may run several times and fills it by reference.
    std::string key;
    const bool found = eventually([&] {
        IQX_DeviceList list{};
        // A discovery that fails counts as one that found nothing yet, so it does not end the
        // search by itself.
        if (IQX_EnumDevices(&list, mask) != IQX_OK)
            return false;
        // The loop ends with the first key that is not empty. Of several devices that fit, the one
        // listed first wins, and one that fits but has an empty key is passed over.
        for (uint32_t index = 0; index < list.count && key.empty(); ++index) {
            if (fits(list.pDevInfo[index]))
                key = list.pDevInfo[index].cameraKey;
        }
        return !key.empty();
    });
    if (!found)
        giveUp(what + " is not found");
    return key;
}

std::string bySerial(uint32_t mask, const std::string& serial)
{
    // The serial number is also the text of the message, so a device that does not come is
    // reported as, say, "U3V00001 is not found".
    return findKey(
        mask, [&](const IQX_DeviceInfo& device) { return serial == device.serialNumber; }, serial);
}

/// For an outage that the library must notice, and one that it may not.
void sitOut(const std::stop_token& stop, Dice& dice)
{
    // Half of the outages take 5 to 500 and the others 1500 to 7000, with nothing drawn in
    // between. What the pause answers is not passed on, so a caller goes on to end the outage even
    // when the run is being stopped.
    if (dice.percent(50))
        dice.pause(stop, 5, 500);
    else
        dice.pause(stop, 1500, 7000);
}

/// Takes the device away, and back, now and then.
Fault outages(const char* counted, std::function<void(bool present)> set)
{
    // The setter moves into the closure, so the fault owns whatever the setter has captured by
    // value, such as a shared pointer to a card.
    return {counted, [set = std::move(set)](const std::stop_token& stop, Dice dice) {
                unsigned outages = 0;
                // The loop can end only here, between two outages, because a stop is looked at
                // before the device is taken away. Each round thus runs to its set(true), and the
                // device is present when the fault returns.
                for (; dice.pause(stop, 200, 15'000); ++outages) {
                    set(false);
                    sitOut(stop, dice);
                    set(true);
                }
                return outages;
            }};
}

/// Resets the card now and then: its handles die, and it is off the bus for a while.
template <class Card>
Fault resets(const char* counted, std::string name, std::shared_ptr<Card> card)
{
    // The closure shares the ownership of the card. `present` is the opposite of being in reset,
    // and the journal is written before the change, so that its entry stands ahead of what the
    // change causes.
    return outages(counted, [name = std::move(name), card = std::move(card)](bool present) {
        note(name, present ? "back from its reset" : "reset");
        card->setInReset(!present);
    });
}

/// Spoils a few of the answers to come, now and then. `spoil` is given a count, 1 to 3, to set.
Fault spoiledAnswers(const char* counted, std::function<void(Dice&)> spoil)
{
    return {counted, [spoil = std::move(spoil)](const std::stop_token& stop, Dice dice) {
                unsigned spells = 0;
                // The pause comes first, so nothing is spoilt right at the start. What is counted
                // are the calls of `spoil`, not the answers it spoils: three calls with a count of
                // 2 each make 3.
                for (; dice.pause(stop, 500, 8000); ++spells)
                    spoil(dice);
                return spells;
            }};
}

// ---- GigE Vision: cameras on the rig's network, through the stream path of the run ----

Target gigeTarget(Sim::Camera& camera)
{
    // The target's functions below keep a reference to the camera, which belongs to the rig, so
    // the rig must outlive the targets.
    const Sim::CameraConfig& config = camera.config();
    // The key is put together from vendor and serial number instead of being looked up, so no
    // discovery is needed here, and the target can be made before the library has seen the camera.
    return {.name = config.serialNumber,
            .key = config.vendor + ":" + config.serialNumber,
            .isExact =
                [&camera](const IQX_Frame& frame) {
                    const IQX_FrameInfo& info = frame.frameInfo;
                    const size_t size = size_t{info.imageWidth} * info.imageHeight;
                    // The order of the conditions matters: the pattern is compared over `size`
                    // bytes, and only after imageSize has shown that the frame has that many.
                    return info.frameStatus == 0 && info.imagePixelFormat == Mono8 && info.imageSize >= size &&
                           Sim::matchesPattern(info.blockID, frame.pData, size, camera.config().patternSeed);
                },
            .state =
                [&camera] {
                    return std::string(camera.isControlled() ? "controlled" : "not controlled") +
                           (camera.isAcquiring() ? ", acquiring" : ", not acquiring");
                },
            .sent =
                [&camera] {
                    // The counters are fetched once, so that the three numbers of the text come
                    // from the same call.
                    const Sim::Counters sent = camera.counters();
                    return std::to_string(sent.framesSent) + " sent; " + std::to_string(sent.packetsDropped) +
                           " packets dropped, " + std::to_string(sent.packetsResent) + " resent";
                },
            .clearLog = [&camera] { camera.clearLog(); },
            .gigeVision = true,
            .number = config.patternSeed};
}

// Takes the configuration by value and overwrites just what all GigE cameras of the run share, so
// that traits set by the caller, such as extended ids or a first block id, pass through.
Sim::CameraConfig gigeConfig(Sim::CameraConfig config, uint32_t number)
{
    config.width = 192;
    config.height = 128;
    config.frameRate = 40;
    // The seed of the picture, which gigeTarget() also takes as the target's number. With a number
    // of its own for each camera, a frame is checked against the pattern of the camera it should
    // have come from.
    config.patternSeed = number;
    config.logLimit = 100;
    return config;
}

// Puts four cameras on two links, two on each. Every camera brings two faults and every link one,
// which makes ten. The links and cameras belong to the rig, and the faults refer to them, so the
// rig must outlive this object and the threads that run its faults.
class GigeVision : public Technology {
public:
    explicit GigeVision(Sim::Rig& rig) : Technology("GigE Vision")
    {
        Sim::Link& plain = rig.addLink();
        Sim::Link& merging = rig.addLink({.gro = true});
        // The first of each pair is a reference, so copying a pair in the loop below still leads
        // to the rig's own link.
        const std::pair<Sim::Link&, Sim::CameraConfig> cameras[] = {
            {plain, {}},
            {plain, {.extendedIds = true, .heartbeatTimeout = 2000}},
            {merging, {.firstBlockId = 65'500, .resendStatus = 0}},
            {merging, {.zipped = true, .chunks = true}},
        };
        for (auto [link, config] : cameras) {
            // The number is taken before the target is added, so the cameras get 1 to 4. That also
            // keeps them off 0, which installTechnologies() takes to mean that a number is still
            // to be given.
            Sim::Camera& camera = rig.addCamera(link, gigeConfig(config, static_cast<uint32_t>(m_targets.size() + 1)));
            m_targets.push_back(gigeTarget(camera));
            // `camera` is itself a reference, so the capture refers to the rig's camera and stays
            // valid when this round of the loop ends.
            m_faults.push_back({"camera restarts and silences", [&camera](const std::stop_token& stop, Dice dice) {
                                    return disruptCamera(stop, dice, camera);
                                }});
            m_faults.push_back({"changes of the packet faults", [&camera](const std::stop_token& stop, Dice dice) {
                                    return spoilPackets(stop, dice, camera);
                                }});
        }
        // Here the loop variable is a pointer, which ends with its round; the fault therefore
        // captures it by value.
        for (Sim::Link* link : {&plain, &merging})
            m_faults.push_back(
                {"link flaps", [link](const std::stop_token& stop, Dice dice) { return flapLink(stop, dice, *link); }});
    }

    // The list is dropped. The targets' `discover` leads here, so that a discovery can be made
    // while the devices are in use.
    void discover() override
    {
        IQX_DeviceList list;
        IQX_EnumDevices(&list, IQX_INTERFACE_GIGE);
    }
};

// ---- The GigE capture card: a camera on a link of its own, reached through the card's driver ----

class GigeCard : public Technology {
public:
    explicit GigeCard(Sim::Rig& rig) : Technology("GigE card")
    {
        Sim::Link& link = rig.addLink();
        // The number 5 follows the 1 to 4 of the cameras in GigeVision, so that no two GigE
        // cameras of a run share a seed. One more camera there would need this one to move.
        Sim::Camera& camera = rig.addCamera(link, gigeConfig({.serialNumber = "CARDCAM1"}, 5));
        // The card is given the very link that the camera was added to, which is how the one
        // reaches the other.
        m_card = std::make_shared<Sim::Card>(Sim::CardConfig{}, std::vector<Sim::Link*>{&link});
        // Must precede findKey(), since the camera is discovered through this driver.
        Korva::Platform::installDriver(DriverFamily::gigeCard, Sim::makeCardDriver({m_card}));
        // The picture, the state and the counters are those of any GigE camera, so its target is
        // reused. The name, the key and the GigE Vision mark are then replaced, because the
        // library knows this camera by the card and not by its vendor and serial number.
        Target target = gigeTarget(camera);
        target.name = "card camera";
        // The discovery covers all interfaces and may list devices of the technologies installed
        // before; the prefix of the key picks out the one behind the card.
        target.key = findKey(
            IQX_INTERFACE_ALL,
            [](const IQX_DeviceInfo& device) { return std::string_view(device.cameraKey).starts_with("CaptureCard_"); },
            "the camera behind the GigE card");
        target.gigeVision = false;
        m_targets.push_back(std::move(target));
        m_faults.push_back({"card camera restarts and silences", [&camera](const std::stop_token& stop, Dice dice) {
                                return disruptCamera(stop, dice, camera);
                            }});
        m_faults.push_back({"card link flaps",
                            [&link](const std::stop_token& stop, Dice dice) { return flapLink(stop, dice, link); }});
        m_faults.push_back(resets("GigE card resets", "GigE card", m_card));
    }
    // Takes the driver out before m_card is released, because a destructor's body runs ahead of
    // the destruction of the members.
    ~GigeCard() override { Korva::Platform::installDriver(DriverFamily::gigeCard, nullptr); }

    void discover() override
    {
        IQX_DeviceList list;
        IQX_EnumDevices(&list, IQX_INTERFACE_ALL);
    }

private:
    std::shared_ptr<Sim::Card> m_card;
};

// ---- USB3 Vision: a camera on the simulated USB host ----

class Usb3Vision : public Technology {
public:
    // The camera is built with the same port that it is plugged into, and the faults address it by
    // that port too.
    static constexpr char Port[] = "2-3.1";

    Usb3Vision() : Technology("USB3 Vision")
    {
        // The order is needed: the key of the target below comes from a discovery, which finds the
        // camera only once the host is installed and the camera is plugged in.
        Korva::Platform::installUsbHost(m_bus);
        m_bus->plug(Port, m_camera);
        m_targets.push_back({.name = "U3V00001",
                             .key = bySerial(IQX_INTERFACE_USB3, "U3V00001"),
                             .isExact =
                                 [](const IQX_Frame& frame) {
                                     return hasPicture(frame, [](uint64_t block, size_t index, uint32_t) {
                                         return Sim::U3vCamera::pixel(block, index);
                                     });
                                 },
                             .sent = [camera = m_camera] { return std::to_string(camera->framesSent()) + " sent"; },
                             .clearLog = [camera = m_camera] { camera->clearRequests(); }});
        // The same camera object is plugged in again, so its count of sent frames belongs to one
        // device across unplugs. The fault uses the members through `this`, so its thread must
        // have ended before this object is destroyed.
        m_faults.push_back(outages("USB unplugs", [this](bool present) {
            note("U3V00001", present ? "plugged in" : "unplugged");
            if (present)
                m_bus->plug(Port, m_camera);
            else
                m_bus->unplug(Port);
        }));
        // Unlike an unplug, this leaves the device on the bus: the fault is set for the stream
        // endpoint alone.
        m_faults.push_back(outages("USB stream transfers failing", [this](bool working) {
            note("U3V00001", working ? "transfers work" : "transfers fail");
            m_bus->setFaults(Port, Sim::U3vCamera::StreamIn, {.failTransfers = !working});
        }));
    }
    ~Usb3Vision() override { Korva::Platform::installUsbHost(nullptr); }

    void discover() override
    {
        IQX_DeviceList list;
        IQX_EnumDevices(&list, IQX_INTERFACE_USB3);
    }

private:
    // Must stay declared before m_camera, whose initializer uses the bus.
    const std::shared_ptr<Sim::UsbBus> m_bus = std::make_shared<Sim::UsbBus>();
    const std::shared_ptr<Sim::U3vCamera> m_camera = std::make_shared<Sim::U3vCamera>(*m_bus, Port);
};

// ---- GenTL and CoaXPress: the simulated producer, loaded by the library, and controlled through the same file ----

class Producer {
public:
    // dlopen gives the object that is already loaded when the same file is opened again, so what
    // is set through this handle acts on the producer that the library uses. RTLD_LOCAL keeps the
    // symbols of one producer from serving another.
    explicit Producer(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr)
            giveUp("the simulated producer " + path + " does not load");
    }
    // Each Producer gives back the one reference that it took. A copy would give it back twice,
    // which is why copying is ruled out below.
    ~Producer() { dlclose(m_handle); }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // The caller names the type of the function, and dlsym knows nothing of types, so the
    // signature must match the one in the producer exactly. A name that is not found ends the run
    // here, before anything is called through a null pointer.
    template <class Function>
    Function* control(const char* name) const
    {
        auto* function = reinterpret_cast<Function*>(dlsym(m_handle, name));
        if (function == nullptr)
            giveUp(std::string("the simulated producer lacks ") + name);
        return function;
    }

    uint8_t pixel(uint64_t frame, uint32_t x, uint32_t y) const { return m_pixel(frame, x, y); }

    /// Makes one of the next calls of an entry point fail, now and then; or, for a moment, every call of it.
    Fault failures(const char* counted) const
    {
        // The fault keeps `this` and the bare pointer `counted`, so the Producer must outlive the
        // thread, and the text must be a literal or live as long.
        return {counted, [this, counted](const std::stop_token& stop, Dice dice) {
                    // A call that fails once is one of the next `within`: few for those made once a start or an open,
                    // so that the failure comes before a calm clears it.
                    static constexpr struct {
                        const char* function;
                        uint32_t within;
                    } Functions[] = {
                        {"DSStartAcquisition", 3}, {"DSGetBufferInfo", 50}, {"EventGetData", 50}, {"DSQueueBuffer", 50},
                        {"GCReadPort", 50},        {"GCWritePort", 50},     {"DevOpen", 3},       {"DSOpen", 3},
                        {"DSAnnounceBuffer", 30},  {"DevGetInfo", 50},
                    };
                    constexpr int32_t Error = -1001;
                    // Both entry points are looked up once, before the loop.
                    const auto failAt = control<void(const char*, int, int32_t)>("SimProducer_failAt");
                    const auto clear = control<void()>("SimProducer_clearFailures");
                    unsigned failures = 0;
                    for (; dice.pause(stop, 100, 4000); ++failures) {
                        // The bounds of the draw are both included, hence the size less one: 0 to
                        // 9 for the ten functions.
                        const auto [function, within] = Functions[dice.between(0, std::size(Functions) - 1)];
                        const bool always = dice.percent(10);
                        note(counted, std::string("fails ") + function + (always ? " always" : " once"));
                        // A position of 0 stands for every call, and n for the n-th from now. For
                        // DevOpen, with its `within` of 3, a single failure thus hits the first,
                        // second or third open to come.
                        failAt(function, always ? 0 : static_cast<int>(dice.between(1, within)), Error);
                        // About one round in ten fails a function for good, and that must be ended
                        // here. A single failure is left armed while the loop goes on, so several
                        // can be waiting at once. The clearing names no function, so it drops
                        // those as well.
                        if (always) {
                            sitOut(stop, dice);
                            clear();
                        }
                    }
                    // Leaves no failure armed when the fault ends, such as a single one whose call
                    // has not come yet.
                    clear();
                    return failures;
                }};
    }

    Target target(std::string name, std::string key, HeldFrames heldFrames) const
    {
        return {.name = std::move(name),
                .key = std::move(key),
                .isExact =
                    [this](const IQX_Frame& frame) {
                        // The producer defines its picture by column and row, so the running index
                        // is split by the width: at a width of 64, index 130 is column 2 of row 2.
                        return hasPicture(frame, [this](uint64_t block, size_t index, uint32_t width) {
                            return pixel(block, static_cast<uint32_t>(index % width),
                                         static_cast<uint32_t>(index / width));
                        });
                    },
                .heldFrames = heldFrames};
    }

private:
    void* m_handle;
    // Must stay declared after m_handle, which the lookup uses. It is kept because it is called
    // for every byte of every frame, where a lookup by name each time would be costly.
    uint8_t (*m_pixel)(uint64_t, uint32_t,
                       uint32_t) = control<uint8_t(uint64_t, uint32_t, uint32_t)>("SimProducer_pixel");
};

// The two devices come from one producer file and share one fault, so a failure that is armed may
// hit either of them.
class GenTL : public Technology {
public:
    GenTL() : Technology("GenTL"), m_path(buildPath("sim/SimProducer.cti")), m_producer(m_path)
    {
        // The reset comes before the frame interval is set, so that it cannot undo that setting.
        m_producer.control<void()>("SimProducer_reset")();
        m_producer.control<void(uint32_t)>("SimProducer_setFrameInterval")(4000);
        // The keys below are written out, not looked up, so this discovery is what makes the
        // library load the producer and meet the devices before a target is used. Called from the
        // constructor, it runs this class's own version.
        discover();
        m_targets.push_back(
            m_producer.target("GenTL GEV", "SimVendor:SN-GEV-0:SimIF_GEV_SimIF_GEV#dev0", HeldFrames::untilReleased));
        m_targets.push_back(
            m_producer.target("GenTL U3V", "SimVendor:SN-U3V-0:SimIF_U3V_SimIF_U3V#dev0", HeldFrames::untilReleased));
        m_faults.push_back(m_producer.failures("producer failures"));
    }

    void discover() override
    {
        CSystem::CameraList cameras;
        CSystem::getInstance().discoveryByGenTL(cameras, m_path.c_str());
    }

private:
    // Must stay declared before m_producer, which is opened with this path.
    const std::string m_path;
    const Producer m_producer;
};

// Each of the two ports is a target that streams, and each of the two cameras one that only
// answers. All keys come from the discovery, which must therefore be complete before the first
// target is made.
class CoaXPress : public Technology {
public:
    // The comma expression is there for its setenv, which has to run before the producer is loaded
    // and before the library first looks for it.
    CoaXPress()
        : Technology("CoaXPress"), m_folder((setenv("QX_GENICAM_64", buildPath("sim/cxp").c_str(), 1), "")),
          m_producer(buildPath("sim/cxp/libDEZEDAZAdo.so"))
    {
        m_producer.control<void(uint32_t)>("SimProducer_setFrameInterval")(4000);
        CSystem::CameraList cards;
        CSystem::CameraList cameras;
        // The lists are filled first and then judged, in one expression. Either may still be short
        // on an early attempt, so both must hold two entries before the loops below rely on them.
        if (!eventually([&] { return discover(cards, cameras), cards.size() == 2 && cameras.size() == 2; }))
            giveUp("the CoaXPress card is not listed whole");
        // The number in the name is the count of targets so far, so the ports are called 0 and 1
        // in the order in which they are listed.
        for (const auto& card : cards)
            m_targets.push_back(m_producer.target("CoaXPress port " + std::to_string(m_targets.size()), card->getKey(),
                                                  HeldFrames::untilReleased));
        m_faults.push_back(m_producer.failures("CoaXPress library failures"));
        // The camera on each port only answers: its images come through the port.
        for (const auto& [device, serial] : {std::pair(0, "SN-CXP-A"), std::pair(1, "SN-CXP-B")}) {
            // The cameras are matched by the end of their keys, not by their place in the list,
            // because the device number paired with each serial number must address the link of
            // that very camera.
            const auto camera = std::ranges::find_if(
                cameras, [serial](const auto& each) { return std::string_view(each->getKey()).ends_with(serial); });
            if (camera == cameras.end())
                giveUp(std::string("the CoaXPress camera ") + serial + " is not listed");
            m_targets.push_back({.name = serial, .key = (*camera)->getKey(), .streams = false});
            m_faults.push_back(linkDrops(device, serial));
        }
    }

    void discover() override
    {
        CSystem::CameraList cards;
        CSystem::CameraList cameras;
        discover(cards, cameras);
    }

private:
    static void discover(CSystem::CameraList& cards, CSystem::CameraList& cameras)
    {
        // The enumerators are bit positions, and the call wants a mask, hence the shift.
        CSystem::getInstance().discoveryByAnyInterfaceType(cameras, 1 << CSystem::typeCXPCamera);
        CSystem::getInstance().discoveryByAnyInterfaceType(cards, 1 << CSystem::typeCXPCaptureCard);
    }

    /// The camera's link goes down, and up again, now and then; the library hears it only while it has the camera open.
    Fault linkDrops(int device, std::string name) const
    {
        return {"CoaXPress link drops", [this, device, name](const std::stop_token& stop, Dice dice) {
                    constexpr int Online = 4001, Offline = 4003;
                    const auto raise = m_producer.control<int(int, int, int, int)>("SimProducer_raiseLinkEvent");
                    unsigned drops = 0;
                    // Not a counting loop, since a round in which nobody hears the event is no
                    // drop.
                    while (dice.pause(stop, 200, 15'000)) {
                        // An answer of 0 means that the event reached nobody. The round is then
                        // given up before it is noted or counted, and the next pause follows.
                        if (raise(0, device, Offline, 0) == 0)
                            continue;
                        ++drops;
                        note(name, "link down");
                        sitOut(stop, dice);
                        // The link is raised within the call that notes it, so this line is an
                        // action and not just a journal entry. The camera may have been closed
                        // during the outage, in which case the event goes unheard.
                        note(name, raise(0, device, Online, 1) != 0 ? "link up" : "link up, unheard");
                    }
                    return drops;
                }};
    }

    const char* m_folder;
    const Producer m_producer;
};

// ---- CameraLink: a serial camera on a pty, and the capture card's ports ----

class CameraLinkSerial : public Technology {
public:
    // The order of the steps matters: the settings name the pty, the environment names the
    // settings, and the library folder is set, all before bySerial() makes the discovery that
    // depends on them.
    CameraLinkSerial() : Technology("CameraLink serial")
    {
        const char* state = std::getenv("XDG_STATE_HOME");
        // Made absolute, so that the path in the environment still leads to the file if the
        // working directory changes.
        const std::string path = std::filesystem::absolute(state != nullptr ? state : ".") / "settings.conf";
        writeFile(path, "[Software/BQX/CameraLink/clserVsp/Ports]\ncam0 = " + m_camera.devicePath() +
                            "\n[Software/BQX/CameraLink/CLPortConfig]\nCameraLinkEnable = 1\n");
        setenv("QXSDK_SETTINGS", path.c_str(), 1);
        Korva::KRGenTL::ClserProxy::setLibraryFolder(buildPath("lib"));
        // There is no picture check, because this target does not stream; it has to prove itself
        // by answering.
        m_targets.push_back({.name = "CL0001",
                             .key = bySerial(IQX_INTERFACE_CL, "CL0001"),
                             .clearLog = [this] { m_camera.clearCommands(); },
                             .streams = false});
        m_faults.push_back(outages("serial line cuts", [this](bool working) {
            note("CL0001", working ? "answers again" : "silent");
            m_camera.setSilent(!working);
        }));
    }

    void discover() override
    {
        IQX_DeviceList list;
        IQX_EnumDevices(&list, IQX_INTERFACE_CL);
    }

private:
    // Built before the constructor's body runs, so its device path is known when the settings are
    // written.
    Sim::SerialCamera m_camera;
};

// One card serves two targets, one for each port. A reset, or a spoilt answer, is therefore shared
// by both.
class CameraLinkCard : public Technology {
public:
    CameraLinkCard() : Technology("CameraLink card")
    {
        Korva::Platform::installDriver(DriverFamily::clCard, Sim::makeClCardDriver({m_card}));
        for (const char* port : {":Port0", ":Port1"}) {
            // The keys of the two ports are told apart by their ending.
            const auto onPort = [port](const IQX_DeviceInfo& device) {
                return std::string_view(device.cameraKey).ends_with(port);
            };
            m_targets.push_back(
                {.name = std::string("CameraLink card") + port,
                 .key = findKey(CameraLinkCardMask, onPort, std::string("the CameraLink card's") + port),
                 .isExact =
                     [](const IQX_Frame& frame) {
                         // Block ids count from 1 and the card's pictures from 0, so block 1 shows
                         // picture 0. An id of 0 is refused first, since subtracting 1 from it
                         // would wrap around to a huge number.
                         return frame.frameInfo.blockID != 0 &&
                                hasPicture(frame, [](uint64_t block, size_t index, uint32_t) {
                                    // Here the index comes first and the picture's number second,
                                    // the other way round than for the USB and PCIe cameras.
                                    return Sim::ClCard::pixel(index, static_cast<uint32_t>(block - 1));
                                });
                     },
                 .clearLog = [card = m_card] { card->clearCommands(); },
                 .triggered = true});
        }
        m_faults.push_back(resets("CameraLink card resets", "CameraLink card", m_card));
        m_faults.push_back(spoiledAnswers("spoilt answers of the CameraLink card", [card = m_card](Dice& dice) {
            const auto count = dice.between(1, 3);
            // The faults are shared with the card's own work, so they are changed under its mutex.
            // The count is drawn before the lock is taken, to hold it briefly.
            const std::lock_guard lock(card->mutex());
            // One kind is set in each spell, and the others keep what is left of earlier spells,
            // so several kinds can be pending together.
            switch (dice.between(0, 3)) {
            case 0: card->faults().pendingAcks = count; break;
            case 1: card->faults().corruptAnswers = count; break;
            case 2: card->faults().wrongRequestIds = count; break;
            default: card->faults().shortAnswers = count; break;
            }
        }));
    }
    ~CameraLinkCard() override { Korva::Platform::installDriver(DriverFamily::clCard, nullptr); }

    void discover() override
    {
        IQX_DeviceList list;
        IQX_EnumDevices(&list, CameraLinkCardMask);
    }

private:
    const std::shared_ptr<Sim::ClCard> m_card = std::make_shared<Sim::ClCard>();
};

// ---- PCIe cameras, through their driver ----

class Pcie : public Technology {
public:
    // All cameras are made first, because the driver is given them together; the keys are looked
    // up in a second loop, once the driver is installed.
    Pcie() : Technology("PCIe")
    {
        for (const auto& [serial, width] : {std::pair("PCIE0001", 64u), std::pair("PCIE0002", 80u)})
            m_cameras.push_back(std::make_shared<Sim::PcieCamera>(Sim::PcieCameraConfig{
                .path = std::string("\\\\?\\pci#sim-") + serial, .serialNumber = serial, .width = width}));
        Korva::Platform::installDriver(DriverFamily::pcie, Sim::makePcieDriver(m_cameras));
        for (const auto& camera : m_cameras) {
            const std::string& serial = camera->config().serialNumber;
            m_targets.push_back({.name = serial,
                                 .key = bySerial(IQX_INTERFACE_PCIE, serial),
                                 .isExact =
                                     [](const IQX_Frame& frame) {
                                         return hasPicture(frame, [](uint64_t block, size_t index, uint32_t) {
                                             return Sim::PcieCamera::pixel(block, index);
                                         });
                                     },
                                 .state = [camera] { return camera->state(); },
                                 .clearLog = [camera] { camera->clearPackets(); }});
            // The closure holds the camera by a shared pointer of its own, so it does not depend
            // on the loop or on m_cameras.
            m_faults.push_back(outages("PCIe camera silences", [camera](bool working) {
                note(camera->config().serialNumber, working ? "answers again" : "silent");
                camera->setSilent(!working);
            }));
            m_faults.push_back(spoiledAnswers("spoilt answers of a PCIe camera", [camera](Dice& dice) {
                const auto count = dice.between(1, 3);
                // A fresh set of faults for each spell. Handing it over whole replaces the set of
                // the spell before, unlike the CameraLink card, whose faults are changed one by
                // one.
                Sim::PcieFaults faults;
                switch (dice.between(0, 3)) {
                // Pending answers need both values, how many there are and how long each holds
                // things up; the other kinds need just a count.
                case 0: faults.pendingAcks = count, faults.pendingMs = 50; break;
                case 1: faults.corruptAnswers = count; break;
                case 2: faults.wrongIdAnswers = count; break;
                default: faults.shortAnswers = count; break;
                }
                camera->setFaults(faults);
            }));
        }
    }
    ~Pcie() override { Korva::Platform::installDriver(DriverFamily::pcie, nullptr); }

    void discover() override
    {
        IQX_DeviceList list;
        IQX_EnumDevices(&list, IQX_INTERFACE_PCIE);
    }

private:
    std::vector<std::shared_ptr<Sim::PcieCamera>> m_cameras;
};

// Lets the table treat all technologies alike. Those whose constructor takes the rig, GigeVision
// and GigeCard, are given it, and the others are made without. A new class gets the rig just by
// declaring such a constructor.
template <class Kind>
std::unique_ptr<Technology> make(Sim::Rig& rig)
{
    if constexpr (std::is_constructible_v<Kind, Sim::Rig&>)
        return std::make_unique<Kind>(rig);
    else
        return std::make_unique<Kind>();
}

/// Every technology with a simulated device, under the name that its Technology gives itself.
constexpr struct {
    // Compared with the names in QXSDK_SOAK_WITHOUT before the object exists, so it has to be
    // repeated here and kept equal to the name in the constructor.
    const char* name;
    // A plain function pointer, because a std::function could not be part of a constexpr table.
    std::unique_ptr<Technology> (*make)(Sim::Rig&);
} Table[] = {
    {"GigE Vision", make<GigeVision>},
    {"GigE card", make<GigeCard>},
    {"USB3 Vision", make<Usb3Vision>},
    {"GenTL", make<GenTL>},
    {"CoaXPress", make<CoaXPress>},
    {"PCIe", make<Pcie>},
    {"CameraLink serial", make<CameraLinkSerial>},
    {"CameraLink card", make<CameraLinkCard>},
};

} // namespace

std::vector<std::unique_ptr<Technology>> installTechnologies(Sim::Rig& rig)
{
    // QXSDK_SOAK_WITHOUT names technologies to leave out, such as "CoaXPress,PCIe".
    const char* without = std::getenv("QXSDK_SOAK_WITHOUT");
    // With commas at both ends, each name can be sought with its own commas, so that whole names
    // match: "GigE" does not leave out "GigE card". Blanks count too: in "CoaXPress, PCIe" the
    // second name is not recognised. When the variable is unset the text is ",,", which matches no
    // name.
    const std::string leftOut = "," + std::string(without != nullptr ? without : "") + ",";
    std::vector<std::unique_ptr<Technology>> technologies;
    for (const auto& [name, make] : Table) {
        if (leftOut.find("," + std::string(name) + ",") != std::string::npos) {
            note("technology", std::string(name) + " left out");
            continue;
        }
        technologies.push_back(make(rig));
        note("technology", technologies.back()->name() + " installed");
    }
    // Targets that bring no number get 101 and up, clear of the 1 to 5 of the GigE cameras. With
    // every technology installed, the USB camera gets 101, GenTL 102 and 103, and the last
    // CameraLink port 112. Leaving one out shifts those after it.
    uint32_t number = 100;
    for (const auto& technology : technologies) {
        for (Target& target : technology->targets()) {
            target.technology = technology->name();
            // Captures the technology itself and not the pointer in the vector, so the reference
            // stays valid when the vector is handed to the caller. The target belongs to that
            // technology and must not be used after it.
            target.discover = [&technology = *technology] { technology.discover(); };
            if (target.number == 0)
                target.number = ++number;
        }
    }
    return technologies;
}

} // namespace Soak
