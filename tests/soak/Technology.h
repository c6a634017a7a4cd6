#pragma once

#include "qxsdk/iqx.h"
#include "soak/Dice.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace Sim {
class Rig;
}

namespace Soak {

/// How long the pixels of a frame that the application holds stay as they were.
enum class HeldFrames {
    untilReleased, ///< whatever becomes of the stream, as the main interface promises
    untilClosed,   ///< only while the device stays open: frames are given back before it is closed
    never,         ///< frames are given back as soon as they are checked, and before a stop or close
};

/// One simulated device that a station drives through the library, and what the station must know of it.
struct Target {
    std::string technology;
    std::string name;
    std::string key; ///< its camera key
    /// Whether the frame is, byte for byte, what the simulator sent under its block id.
    std::function<bool(const IQX_Frame&)> isExact;
    /// What the simulator says of its state, for a failure's report; and what it has sent, for the run's.
    std::function<std::string()> state = [] { return std::string(); };
    std::function<std::string()> sent = [] { return std::string(); };
    std::function<void()> clearLog = [] {};
    bool streams = true;     ///< false: a control link without images, which must answer at the end instead
    bool triggered = false;  ///< sends a frame only on TriggerSoftware
    bool gigeVision = false; ///< takes other sizes, a transmission type and the stream path's settings
    uint32_t number = 0;     ///< unique in the run, for a multicast group
    /// Makes the library find it again, by the front end that its technology needs.
    std::function<void()> discover = [] {};
    HeldFrames heldFrames = HeldFrames::untilReleased;
};

/// A fault that keeps striking until it is stopped, and then leaves its victim in working order. It answers how often
/// it struck.
struct Fault {
    const char* counted;
    std::function<unsigned(const std::stop_token&, Dice)> strike;
};

/// The simulated devices of one technology, installed into the library, with the faults that befall them.
class Technology {
public:
    virtual ~Technology() = default;

    const std::string& name() const { return m_name; }
    std::vector<Target>& targets() { return m_targets; }
    const std::vector<Fault>& faults() const { return m_faults; }

    /// Makes the library find the devices, by the front end that they need.
    virtual void discover() = 0;

protected:
    explicit Technology(std::string name) : m_name(std::move(name)) {}

    std::string m_name;
    std::vector<Target> m_targets;
    std::vector<Fault> m_faults;
};

/// Every technology that has a simulated device, installed. The GigE Vision ones use the rig's network.
std::vector<std::unique_ptr<Technology>> installTechnologies(Sim::Rig& rig);

} // namespace Soak
