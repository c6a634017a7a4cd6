#pragma once

#include "transport/common/DeviceBase.h"
#include "transport/common/Worker.h"
#include "transport/gev/RegisterChannel.h"

#include <condition_variable>

namespace Korva::KRGenTL {

/// The lines of a heartbeat, each a format of fixed arguments; a null one is not logged.
struct HeartbeatTexts {
    const char* unreadableTimeout; ///< (unsigned register address), at warning level: connect goes on with 0
    const char* begin;             ///< (const char* serial number)
    const char* timeout;           ///< (unsigned timeout ms, const char* serial number), at error level
    /// (uint64_t privilege register, const char* serial number, int processor), at error level: control was lost,
    /// or a device that had answered again fell silent once more.
    const char* lostControl;
    const char* lostLink;
    const char* offline; ///< (unsigned notices so far, const char* serial number)
    const char* online;  ///< (unsigned notices so far, const char* serial number)
    const char* end;     ///< (const char* serial number)

    static const HeartbeatTexts gigeVision;
    static const HeartbeatTexts cardCamera; ///< a camera behind a GigE capture card
};

/// What differs between the ways to reach a device.
struct HeartbeatRules {
    /// A time-out up to this gives an interval of a quarter of it, a longer one an interval of a second.
    std::chrono::duration<uint32_t, std::milli> longestQuarteredTimeout{3000};
    /// Until the device tells or is given another.
    std::chrono::duration<uint32_t, std::milli> timeout{3000};
    /// "connected" in every cycle in which a lost device answers; else once, and "disconnected" again when it falls
    /// silent once more.
    bool announcesEachAnswer = true;
    const HeartbeatTexts* texts = &HeartbeatTexts::gigeVision;
};

/// The thread "Heartbeat", which keeps control of a device alive and tells the state subscribers of its fate:
/// "disconnected" once when it is lost, then "connected" when it answers again, until it is connected anew.
class CHeartbeat {
public:
    using Milliseconds = std::chrono::duration<uint32_t, std::milli>;

    using Rules = HeartbeatRules;

    /// `logLoss` runs on the thread, just before the subscribers hear of a loss.
    CHeartbeat(CRegisterChannel& command, std::shared_ptr<DeviceSignals> signals, std::string serialNumber,
               std::function<void()> logLoss, Rules rules = {});

    /// Marks the command channel connected, and starts the thread unless it runs. False if there can be no thread.
    bool start();
    void stop();

    /// The device's heartbeat time-out, as far as this host knows it.
    Milliseconds timeout() const;
    /// Takes note of a time-out that the device is given, and derives the interval from it. Zero is not taken: the
    /// time-out and the interval stay.
    void adoptTimeout(Milliseconds timeout);
    /// Takes note of a time-out that the device has, and leaves the interval; false for zero, which is not taken.
    bool takeTimeout(Milliseconds timeout);
    /// Derives the interval from the time-out.
    void updateInterval();

    Milliseconds interval() const;
    const HeartbeatTexts& texts() const { return *m_rules.texts; }
    /// At most a quarter of the time-out.
    void setInterval(Milliseconds interval);

private:
    enum class Verdict { nothingNew, lost, lostAgain, back };

    void run(const std::stop_token& stop);
    std::optional<uint32_t> probe(const std::stop_token& stop);
    bool isAnnouncedBack() const;
    Verdict judge(std::optional<uint32_t> privilege, uint64_t connection);
    void announceLoss(const char* text, std::optional<uint32_t> privilege);
    void announceReturn();
    void waitForNextCycle(const std::stop_token& stop);
    uint64_t currentConnection() const;
    Milliseconds quarteredInterval(Milliseconds timeout) const;

    CRegisterChannel& m_command;
    const std::shared_ptr<DeviceSignals> m_signals;
    const std::string m_serialNumber;
    const std::function<void()> m_logLoss;
    const Rules m_rules;

    mutable std::mutex m_mutex; ///< guards the three below; never held during an exchange or a callback
    Milliseconds m_timeout;
    Milliseconds m_interval{1000}; ///< until a connect derives it from the time-out
    uint64_t m_connection = 0;     ///< counts the calls of start()
    bool m_answersAgain = false;   ///< a lost device that has been announced back
    std::condition_variable_any m_intervalChanged;

    CWorker m_worker{"Heartbeat"};
};

/// Makes what is to be called when the adapter's link goes down: it reports a connected device lost at once, which the
/// heartbeat then does not repeat. It owns what it uses.
std::function<void()> linkDownHandler(std::shared_ptr<CRegisterChannel> command, std::shared_ptr<DeviceSignals> signals,
                                      std::string serialNumber);

} // namespace Korva::KRGenTL
