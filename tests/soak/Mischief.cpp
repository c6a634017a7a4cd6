/*
 * Strikes simulated links and cameras with random faults until a stop is requested. Each function
 * draws its fault from its own dice and undoes it before returning, so that the calm after a storm
 * begins with working devices. Links and cameras are struck directly and restored after an outage,
 * while packets and commands are spoiled by scripts that the camera is given.
 */
#include "soak/Mischief.h"

#include "soak/Journal.h"

namespace Soak {
namespace {

/// The library takes about four seconds to call a camera lost; outages lie on both sides of that, and close to it.
void sitOutOutage(const std::stop_token& stop, Dice& dice)
{
    // The pause's answer is dropped, so the callers go on to undo their fault even when a stop was
    // requested meanwhile.
    if (dice.percent(50))
        dice.pause(stop, 5, 500);
    else
        dice.pause(stop, 1500, 7000);
}

Sim::PacketScript spoiledStream(Dice dice, uint32_t percent)
{
    // The script owns its copy of the dice and is mutable, so its draws move on from packet to
    // packet.
    return [=](const Sim::Packet&) mutable {
        Sim::Fate fate;
        // At 20 percent, about 10 packets in 100 are lost and another 10 doubled.
        if (dice.percent(percent))
            fate.copies = dice.percent(50) ? 0 : 2;
        if (dice.percent(percent))
            fate.overtakenBy = dice.percent(80) ? dice.between(1, 8) : dice.between(9, 200);
        return fate;
    };
}

Sim::CommandScript spoiledCommands(Dice dice, uint32_t percent)
{
    return [=](const Sim::Command&) mutable -> Sim::Reply {
        if (!dice.percent(percent))
            return {};
        switch (dice.between(0, 3)) {
        case 0: return {.ignore = true};
        case 1: return {.copies = 0};
        case 2: return {.copies = 2};
        default: return {.delay = std::chrono::milliseconds(dice.between(1, 1500))};
        }
    };
}

} // namespace

unsigned flapLink(const std::stop_token& stop, Dice dice, Sim::Link& link)
{
    unsigned flaps = 0;
    for (; dice.pause(stop, 200, 20'000); ++flaps) {
        const bool cable = dice.percent(60);
        // Chosen once for each outage, so that what is restored is what was taken away.
        const auto set = cable ? &Sim::Link::setCable : &Sim::Link::setAdapterUp;
        note(link.name(), cable ? "cable pulled" : "adapter down");
        (link.*set)(false);
        sitOutOutage(stop, dice);
        (link.*set)(true);
        note(link.name(), "back");
    }
    return flaps;
}

unsigned disruptCamera(const std::stop_token& stop, Dice dice, Sim::Camera& camera)
{
    const std::string& name = camera.config().serialNumber;
    unsigned outages = 0;
    for (; dice.pause(stop, 200, 16'000); ++outages) {
        const bool restarts = dice.percent(70);
        note(name, restarts ? "power off" : "silent");
        // Silence covers the whole outage in both cases, and a restart only comes on top of it.
        camera.setSilent(true);
        if (restarts)
            camera.restart();
        sitOutOutage(stop, dice);
        camera.setSilent(false);
        note(name, "back");
    }
    return outages;
}

unsigned spoilPackets(const std::stop_token& stop, Dice dice, Sim::Camera& camera)
{
    constexpr uint32_t StreamPercents[] = {0, 1, 1, 2, 5, 20};
    unsigned spells = 0;
    // The first spell comes before the first look at the stop, so the answer is at least 1.
    do {
        const uint32_t stream = StreamPercents[dice.between(0, std::size(StreamPercents) - 1)];
        const uint32_t commands = dice.percent(25) ? dice.between(1, 10) : 0;
        note(camera.config().serialNumber,
             "spoiling " + std::to_string(stream) + " % of packets, " + std::to_string(commands) + " % of commands");
        camera.setPacketScript(spoiledStream(dice.split(), stream));
        camera.setCommandScript(spoiledCommands(dice.split(), commands));
        ++spells;
    } while (dice.pause(stop, 500, 4000));
    camera.setPacketScript({});
    camera.setCommandScript({});
    return spells;
}

} // namespace Soak
