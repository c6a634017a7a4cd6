#pragma once

#include "e2e/MatrixDevices.h"
#include "e2e/MatrixSimulators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

/// The front ends of the matrix: one driver each, which does every step of a cell through that front end only. The
/// steps that are the same for all of them live here; a driver gives the few calls that differ.
namespace Matrix {

/// What a frame must be: what the device sent, and of the camera's geometry when that is given.
struct FrameCheck {
    bool accepts(const FrameView& frame) const;

    const Device* device = nullptr;
    std::optional<FrameView> geometry; ///< only its width, height and pixel format
};

/// What a frame said it was, and the frame that its first byte was painted for.
std::string describe(const FrameView& frame);

/// Frames that a callback counted, and what the first of the others was.
struct FrameCounter {
    void count(const FrameView& frame);
    void reset(FrameCheck with);
    std::string firstOther();

    FrameCheck check;
    std::atomic<unsigned> exact = 0;
    std::atomic<unsigned> wrong = 0;

private:
    std::mutex m_lock;
    std::string m_firstOther; ///< guarded by m_lock
};

/// Events that a callback counted.
struct EventCounter {
    void connection(bool online) { ++(online ? onlines : offlines); }

    std::atomic<unsigned> messages = 0;
    std::atomic<unsigned> offlines = 0;
    std::atomic<unsigned> onlines = 0;
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    /// The simulators of the process whose library the front end calls: this one's, or the VM's.
    virtual Simulators& simulators() { return m_here; }

    /// Finds the device, and opens it (and its card). Throws when that fails.
    virtual void open(Device& device) = 0;

    testing::AssertionResult writesAndReads(const Feature& feature);
    testing::AssertionResult grabsByCall(unsigned count);
    /// Of a device that sends frames, which the front end does not take: grabbing does not start.
    testing::AssertionResult refusesGrabbing();
    virtual testing::AssertionResult grabsByCallback(unsigned count);
    /// Reads the camera's Width, Height and PixelFormat, and grabs by call and by callback: every frame must agree with
    /// them too, and hold width x height x pixel size bytes.
    testing::AssertionResult grabsAsTheCameraSays(unsigned count);
    /// Grabs by call, and writes `change` after the first frame: the camera refuses it, as under "TLParamsLocked", and
    /// every frame agrees with its bytes and with the camera's geometry, read again after the write.
    testing::AssertionResult refusesDuringAGrab(const Feature& change, unsigned count);
    /// Whether the frame is what the device sent, and agrees with the camera's geometry while that is asked for.
    bool accepts(const FrameView& frame);

    /// The camera is given the address of a network of 24 bits, without a gateway, as an application of the front end
    /// gives it: on the open camera, or between a close and an open where the front end forces a closed one only. The
    /// front end gives that answer (see force()).
    testing::AssertionResult forcesAddress(const std::string& address, int answer = 0);
    /// Grabs by call, and forces the address after the first frame: the front end gives that answer (see force()),
    /// and the grab goes on, every frame of it exact.
    testing::AssertionResult refusesToForceDuringAGrab(const std::string& address, int answer, unsigned count);

    /// Why no frames are taken of the device: it sends none, or the front end takes none of it; null when they are.
    const char* noFrames() const;

    /// Why the front end hears no event of the device; null when it does.
    virtual const char* noMessages(const Device&) const { return nullptr; }
    virtual testing::AssertionResult getsMessage();

    /// Whether the front end brings a lost device back by itself.
    virtual bool reconnectsByItself() const { return false; }
    /// The device goes and comes back: a front end that reconnects by itself resumes grabbing, any other reports the
    /// loss, and the device is opened again and grabs.
    virtual testing::AssertionResult losesAndRegains();

    virtual testing::AssertionResult closes() = 0;

protected:
    /// Why the front end takes no frames of the device; null when it does.
    virtual const char* noFramesOf(const Device&) const { return nullptr; }

    virtual bool write(const Feature& feature) = 0;
    /// The value as text; an integer or boolean in decimal, a float as the shortest text that reads back the same.
    virtual std::optional<std::string> read(const Feature& feature) = 0;
    virtual bool execute(const Feature& feature) = 0;
    /// Runs a command of the device that streams. Wherever a trigger is needed that is the device controlled, but
    /// behind a CameraLink card, whose port streams.
    virtual bool executeOnStream(const Feature& feature) { return execute(feature); }
    /// Reads a feature of the device that streams, where executeOnStream() would run a command.
    virtual std::optional<std::string> readOnStream(const Feature& feature) { return read(feature); }
    /// Has the device send that many frames, if it sends them only when told.
    bool triggers(unsigned count);

    /// The front end's answer to a force of the camera as it is: 0 when it took the address, else the front end's
    /// result code, or the last error where it answers false. Throws where the front end has no force.
    virtual int force(const std::string& address);
    /// Whether the front end forces a closed camera only.
    virtual bool forcesClosedOnly() const { return false; }
    /// Opens the device again after closes(), as an application does: with no close before.
    virtual bool openAgain() { return reopen(); }

    virtual bool startGrabbing() = 0;
    virtual bool stopGrabbing() = 0;
    /// One frame by call: none if none came, else whether it was exact.
    virtual std::optional<bool> fetch() = 0;
    virtual bool attach(FrameCounter& counter) = 0;
    virtual bool detach(FrameCounter& counter) = 0;

    virtual bool subscribeMessages(EventCounter& counter) = 0;
    virtual bool subscribeConnection(EventCounter& counter) = 0;
    /// Closes and opens the device again, until it answers.
    virtual bool reopen() = 0;
    /// For a front end that reconnects by itself: whether it has the device open, and is grabbing.
    virtual bool isOpen() { return false; }
    virtual bool isGrabbing() { return false; }

    Device* m_device = nullptr;
    std::optional<FrameView> m_geometry; ///< only its width, height and pixel format
    std::string m_rejected;              ///< the last frame fetched by call that was not accepted
    // No call waits for a running callback, and a subscription may outlive its driver, so the counters that the
    // callbacks reach last as long as the process. Each step sets them to zero first.
    // A frame callback that began before its grab stopped may end during the next grab by callback: each of those
    // counts its frames afresh, where the call of the one before cannot reach.
    static inline std::deque<FrameCounter> m_frames;
    static inline EventCounter m_events;

private:
    /// The camera's Width, Height and PixelFormat, as m_geometry; a text that says which was not read, or else empty.
    std::string readGeometry();
    /// Grabs `count` frames by call after a first one, and runs `between` once the first has come; the first failure.
    testing::AssertionResult grabsAcross(unsigned count, const std::function<testing::AssertionResult()>& between);
    LocalSimulators m_here;
};

enum class Front { iqx, frameGrabber, classes, integrated, tables, java };

std::unique_ptr<FrontEnd> make(Front front);

/// Whether one IQX_EnumDevices of the interfaces of the mask lists the cameras of all those keys.
bool iqxLists(std::initializer_list<std::string_view> keys, uint32_t mask);
/// A handle of the main C interface for the camera of that key. Throws when there is none.
void* iqxHandleOf(const std::string& key);

/// The capture card of a camera, as the frame-grabber interface enumerates it.
struct FgCard {
    std::string key;
    uint32_t index = 0; ///< in the last enumeration
};
/// The card of the camera of that key, once an enumeration of cards and cameras of that card kind pairs them.
std::optional<FgCard> fgCardOf(const std::string& key, uint32_t kind);
/// Opens the card, if there is one, and then the camera, which streams itself. The library connects a GigE card for
/// the camera behind it, whatever the front end, and keeps it connected after the camera closes: once an earlier test
/// of the process opened that camera, the card is refused by its key as connected already, and is opened by its
/// index, which connects it again.
bool fgOpen(const FgCard* card, const std::string& key, void*& cardHandle, void*& camera);

} // namespace Matrix
