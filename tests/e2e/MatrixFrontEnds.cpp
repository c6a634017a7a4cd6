/*
 * Runs the same test steps against a simulated device through several programming interfaces and
 * reports each outcome as a test assertion. The FrontEnd steps (features, grabbing, messages,
 * loss, forced addresses) are built from small virtual operations, which the Iqx, FrameGrabber,
 * Classes, Integrated and Tables classes implement. A front end is made first, then opened on a
 * device, and the steps follow. Opening settles two objects, one that takes the features and one
 * that streams, which may be the same. Frames of every interface are turned into a FrameView and
 * judged by FrameCheck, which also compares them with m_geometry while a step has it set.
 */
#include "e2e/MatrixFrontEnds.h"

#include "e2e/MatrixJava.h"
#include "qxsdk/genicam/GigECamera.h"
#include "qxsdk/genicam/IntegratedCamera.h"
#include "qxsdk/genicam/Nodes.h"
#include "qxsdk/genicam_tables.h"
#include "qxsdk/infra/Error.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "support/Environment.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string_view>

namespace Matrix {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

namespace {

/// Only ever ends a failing step.
constexpr uint32_t GenerousMs = 20'000;

/// Of a forced address: a network of 24 bits, without a gateway.
constexpr char ForcedMask[] = "255.255.255.0";
constexpr char ForcedGateway[] = "0.0.0.0";

// Floats are compared as numbers because the front ends give them back through std::to_string,
// with six decimals: "2.5" reads back as "2.500000", which differs as text but not as a number. A
// feature's float therefore needs no more than six decimals to compare equal. The other types must
// match letter for letter.
bool valueIs(const Feature& feature, const std::string& value)
{
    return feature.type == FeatureType::floating ? std::stod(value) == std::stod(feature.value)
                                                 : value == feature.value;
}

} // namespace

// Stops at the first stage that fails, so the message tells a refused write from a failed read and
// from a wrong value.
AssertionResult FrontEnd::writesAndReads(const Feature& feature)
{
    // A command has no value to read back, so the success of its execution is the whole verdict.
    // It has to leave here, since the handle-based write() refuses commands.
    if (feature.type == FeatureType::command)
        return execute(feature) ? AssertionSuccess() : AssertionFailure() << feature.name << " did not execute";
    if (!write(feature))
        return AssertionFailure() << feature.name << " was not written";
    // An empty optional means that the read failed; an empty string would be a value and goes on
    // to the comparison.
    const std::optional<std::string> value = read(feature);
    if (!value)
        return AssertionFailure() << feature.name << " was not read";
    if (!valueIs(feature, *value))
        return AssertionFailure() << feature.name << " reads " << *value << " after " << feature.value;
    return AssertionSuccess();
}

// The device's own reason comes before that of the front end. The result is null, meaning that
// frames can be expected, when neither has a reason.
const char* FrontEnd::noFrames() const
{
    const char* why = m_device->noStream();
    return why != nullptr ? why : noFramesOf(*m_device);
}

// Fetches the frames one at a time, each after a trigger of its own, so a device that sends on
// command has one frame to deliver per fetch. For a device that sends by itself triggers() does
// nothing and returns true.
AssertionResult FrontEnd::grabsByCall(unsigned count)
{
    if (!startGrabbing())
        return AssertionFailure() << "grabbing did not start";
    for (unsigned i = 0; i < count; ++i) {
        if (!triggers(1))
            return AssertionFailure() << "the trigger failed";
        const std::optional<bool> exact = fetch();
        // An empty result means that no frame came in time, false that one came and was rejected.
        // The emptiness is tested first, because dereferencing an empty optional is undefined.
        if (!exact || !*exact) {
            stopGrabbing();
            return AssertionFailure() << "frame " << i << (exact ? " differs" : " did not come");
        }
    }
    return stopGrabbing() ? AssertionSuccess() : AssertionFailure() << "grabbing did not stop";
}

// Passes when the start is refused. A grab that starts against expectation is stopped again, so
// that the front end is not left streaming.
AssertionResult FrontEnd::refusesGrabbing()
{
    if (!startGrabbing())
        return AssertionSuccess();
    stopGrabbing();
    return AssertionFailure() << "grabbing started";
}

// Attaches before the start, so that the first frame is not missed, then sends all triggers at
// once and lets the callback count. Stopping and detaching come before the verdict, so a failed
// count does not leave the callback attached.
AssertionResult FrontEnd::grabsByCallback(unsigned count)
{
    // The counter is kept in m_frames and not on the stack, because the library holds its address
    // as the callback's user pointer and it must still exist if a detach fails.
    FrameCounter& frames = m_frames.emplace_back();
    // The check has to be in place before the callback is attached, as count() uses it from the
    // first frame on.
    frames.reset({m_device, m_geometry});
    if (!attach(frames))
        return AssertionFailure() << "the frame callback was not attached";
    if (!startGrabbing() || !triggers(count))
        return AssertionFailure() << "grabbing did not start";
    // Waits for at least `count` exact frames; a free running device may deliver more before it is
    // stopped.
    const bool enough = eventually([&] { return frames.exact >= count; });
    const bool stopped = stopGrabbing();
    const bool detached = detach(frames);
    // One wrong frame fails the step, even when enough exact ones came.
    if (!enough || frames.wrong != 0)
        return AssertionFailure() << frames.exact << " exact frames and " << frames.wrong << " others, the first "
                                  << frames.firstOther();
    if (!stopped || !detached)
        return AssertionFailure() << "grabbing did not stop, or the callback stayed";
    return AssertionSuccess();
}

namespace {

/// The formats of the simulated devices, by their symbols.
std::optional<uint32_t> pixelFormatOf(const std::string& symbol)
{
    // Bits 16 to 23 of each value hold the bits that a pixel takes in memory: 0x08 is 8 for Mono8,
    // 0x10 is 16 for Mono10, and 0x18 is 24 for RGB8. FrameCheck::accepts computes the frame size
    // from them, so a new entry must follow the same layout.
    constexpr std::pair<std::string_view, uint32_t> Formats[] = {
        {"Mono8", 0x01080001},    {"Mono10", 0x01100003},   {"Mono12", 0x01100005},
        {"Mono16", 0x01100007},   {"BayerGR8", 0x01080008}, {"BayerRG8", 0x01080009},
        {"BayerGB8", 0x0108000A}, {"BayerBG8", 0x0108000B}, {"RGB8", 0x02180014},
    };
    for (const auto& [name, value] : Formats) {
        if (name == symbol)
            return value;
    }
    // An unknown symbol makes readGeometry() fail with the symbol in its message, so a device with
    // another format needs an entry above.
    return std::nullopt;
}

} // namespace

// Without a geometry the device's own pattern check decides alone. With one, the frame must also
// be described as the camera describes itself, and be exactly as long as that description makes
// it.
bool FrameCheck::accepts(const FrameView& frame) const
{
    // For 64 x 48 pixels of RGB8 this is 64 * 48 * 24 / 8 = 9216 bytes. The first factor is
    // widened before the multiplication, so a large picture does not overflow 32 bits.
    const size_t bytes = size_t{frame.width} * frame.height * (frame.pixelFormat >> 16 & 0xFF) / 8;
    return device->isExact(frame) &&
           (!geometry || (frame.width == geometry->width && frame.height == geometry->height &&
                          frame.pixelFormat == geometry->pixelFormat && frame.size == bytes));
}

// Puts the block id that the frame claims beside the one its first byte was painted for, which
// tells a frame with another block's picture from a damaged one. A first byte of 21 gives 183 * 21
// = 3843 = 15 * 256 + 3, so block 3. Without data there is no byte to read, and that part is left
// out.
std::string describe(const FrameView& frame)
{
    // The simulated devices paint the first byte of frame n as 7n (mod 256), and 183 * 7 = 1 (mod 256).
    const std::string painted = frame.data != nullptr && frame.size != 0
                                    ? ", painted for block " +
                                          std::to_string(uint8_t(183u * *static_cast<const uint8_t*>(frame.data))) +
                                          " (mod 256)"
                                    : "";
    return "a frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height) + ", format " +
           std::to_string(frame.pixelFormat) + ", " + std::to_string(frame.size) + " bytes, status " +
           std::to_string(frame.status) + ", block " + std::to_string(frame.blockId) + painted;
}

// Called from the callbacks of the front ends. The lock is taken for a rejected frame, where the
// number and the text of the first one must change together.
void FrameCounter::count(const FrameView& frame)
{
    if (check.accepts(frame)) {
        ++exact;
        return;
    }
    const std::lock_guard guard(m_lock);
    // The post-increment lets only the first rejected frame since the last reset through; later
    // ones are counted and do not replace its description.
    if (wrong++ == 0)
        m_firstOther = describe(frame);
}

// Belongs before the counter is attached, as grabsByCallback() does it: count() reads the check
// without the lock, so it must not be exchanged while frames arrive.
void FrameCounter::reset(FrameCheck with)
{
    const std::lock_guard guard(m_lock);
    check = with;
    exact = 0;
    wrong = 0;
    m_firstOther.clear();
}

// Returns a copy made under the lock, so that a callback writing the text at that moment cannot
// disturb the reader. It is empty when no frame was rejected.
std::string FrameCounter::firstOther()
{
    const std::lock_guard guard(m_lock);
    return m_firstOther;
}

// The judge for fetched frames, while FrameCounter judges those of a callback. The description of
// a rejected frame stays in m_rejected, from which the failure messages of the grabbing steps take
// it; an accepted frame does not clear it.
bool FrontEnd::accepts(const FrameView& frame)
{
    if (FrameCheck{m_device, m_geometry}.accepts(frame))
        return true;
    m_rejected = describe(frame);
    return false;
}

// Returns the reason of a failure, and an empty text on success. m_geometry is replaced on success
// alone, so after a failure it holds what it held before.
std::string FrontEnd::readGeometry()
{
    // The object whose settings shape the frames is asked: for a camera behind a card that sets
    // them itself, this is the streaming object and not the camera.
    const auto get = [&](const Feature& feature) {
        return m_device->framesOfStream() ? readOnStream(feature) : read(feature);
    };
    const std::optional<std::string> width = get({FeatureType::integer, "Width", ""});
    const std::optional<std::string> height = get({FeatureType::integer, "Height", ""});
    const std::optional<std::string> symbol = get({FeatureType::enumeration, "PixelFormat", ""});
    // A symbol that was not read and one that is not in the table both end without a format; the
    // message shows "?" for the first and the symbol for the second.
    const std::optional<uint32_t> format = symbol ? pixelFormatOf(*symbol) : std::nullopt;
    if (!width || !height || !format)
        return "the camera's Width, Height or PixelFormat (" + symbol.value_or("?") + ") was not read";
    // The members not named here become zero. FrameCheck compares width, height and format with
    // this view and computes the size itself.
    m_geometry = FrameView{.width = static_cast<uint32_t>(std::stoul(*width)),
                           .height = static_cast<uint32_t>(std::stoul(*height)),
                           .pixelFormat = *format};
    return {};
}

// While m_geometry is set, each frame must have the size and format that the camera reports, in
// addition to its exact bytes. Both ways of grabbing are tried under the same geometry.
AssertionResult FrontEnd::grabsAsTheCameraSays(unsigned count)
{
    if (const std::string failure = readGeometry(); !failure.empty())
        return AssertionFailure() << failure;
    // Built now, because m_geometry is already cleared when the messages below are put together.
    const std::string camera = std::to_string(m_geometry->width) + " x " + std::to_string(m_geometry->height) +
                               ", format " + std::to_string(m_geometry->pixelFormat);
    AssertionResult byCall = grabsByCall(count);
    // The callback run is skipped after a failed run by call. The success that stands in for it is
    // never looked at, as the failure of the first is returned before it.
    AssertionResult byCallback = byCall ? grabsByCallback(count) : AssertionSuccess();
    // Cleared on success and failure alike, or later steps would hold their frames to an outdated
    // geometry.
    m_geometry.reset();
    if (!byCall)
        return byCall << " (by call, of a camera of " << camera << "; " << m_rejected << ")";
    return byCallback ? byCallback : byCallback << " (by callback, of a camera of " << camera << ")";
}

// Grabs count + 1 frames within one grab and runs `between` after the first: with a count of 3,
// frame 0 comes before it and frames 1 to 3 after it. That shows whether the grab survived. The
// count must be at least 1, since with 0 the loop ends before `between` is called.
AssertionResult FrontEnd::grabsAcross(unsigned count, const std::function<AssertionResult()>& between)
{
    if (!startGrabbing())
        return AssertionFailure() << "grabbing did not start";
    // Called on the spot, so that each early return inside still passes the stop below.
    const AssertionResult result = [&]() -> AssertionResult {
        for (unsigned i = 0; i <= count; ++i) {
            // At index 1 frame 0 has been received, so the stream is known to be running when
            // `between` acts.
            if (AssertionResult done = i == 1 ? between() : AssertionSuccess(); !done)
                return done;
            if (!triggers(1))
                return AssertionFailure() << "the trigger failed";
            if (const std::optional<bool> exact = fetch(); !exact || !*exact)
                return AssertionFailure() << "frame " << i << (exact ? " differs: " + m_rejected : " did not come");
        }
        return AssertionSuccess();
    }();
    const bool stopped = stopGrabbing();
    // An earlier failure is the one reported; a failing stop counts only when everything before it
    // went well.
    return !result || stopped ? result : AssertionFailure() << "grabbing did not stop";
}

// The write has to fail in the middle of a grab, and the frames after it must still agree with
// what the camera says.
AssertionResult FrontEnd::refusesDuringAGrab(const Feature& change, unsigned count)
{
    if (const std::string failure = readGeometry(); !failure.empty())
        return AssertionFailure() << failure;
    const AssertionResult result = grabsAcross(count, [&]() -> AssertionResult {
        // Empties the text kept for this code, so that a text found there after the write comes
        // from this refusal and not from an earlier one.
        Korva::Infra::setErrMsg(0x10000004, "");
        if (write(change))
            return AssertionFailure() << change.name << " was written while grabbing";
        // Refused as any feature that cannot be written now is, where the front end tells the parameter's own text.
        const std::string told = Korva::Infra::getErrMsg(0x10000004);
        // An empty text passes, for a front end that leaves none here. Otherwise the whole text
        // has to match: for Width it is "param is unwriteable. paramName:[Width]".
        if (!told.empty() && told != std::string("param is unwriteable. paramName:[") + change.name + "]")
            return AssertionFailure() << change.name << " was refused with \"" << told << "\"";
        // Reading again in the middle of the grab replaces m_geometry, so the remaining frames are
        // held to the values after the refused write. A change that took effect in spite of the
        // refusal shows up as frames that differ.
        const std::string failure = readGeometry();
        return failure.empty() ? AssertionSuccess() : AssertionFailure() << failure;
    });
    m_geometry.reset();
    return result;
}

// The default for a front end without this call. It throws and does not return a code, since any
// number could be mistaken for an answer of the library.
int FrontEnd::force(const std::string&)
{
    throw std::logic_error("the front end has no force of an address");
}

// `answer` is the code expected of the force, 0 for success in the front ends that translate a
// boolean. Where forcesClosedOnly() holds, the camera is closed for the call and opened again
// after it.
AssertionResult FrontEnd::forcesAddress(const std::string& address, int answer)
{
    if (forcesClosedOnly() && !closes())
        return AssertionFailure() << "not closed for the force";
    const int given = force(address);
    // Comes before the comparison of the answer, so the front end is open for the next step even
    // when the force answered something unexpected.
    if (forcesClosedOnly() && !openAgain())
        return AssertionFailure() << "not opened again after the force, which answered " << given;
    if (given != answer)
        return AssertionFailure() << "the force of " << address << " answered " << given << ", not " << answer;
    return AssertionSuccess();
}

// Unlike forcesAddress(), this closes nothing: the force meets a running stream. It must give the
// expected answer, and `count` more exact frames must follow.
AssertionResult FrontEnd::refusesToForceDuringAGrab(const std::string& address, int answer, unsigned count)
{
    return grabsAcross(count, [&]() -> AssertionResult {
        if (const int given = force(address); given != answer)
            return AssertionFailure() << "the force during the grab answered " << given << ", not " << answer;
        return AssertionSuccess();
    });
}

// Sends the command to the streaming object, which for a camera behind a card is the card's port.
// A null command means that the device sends by itself, and the loop is then not entered.
bool FrontEnd::triggers(unsigned count)
{
    const char* command = m_device->trigger();
    for (unsigned i = 0; command != nullptr && i < count; ++i) {
        if (!executeOnStream({FeatureType::command, command, ""}))
            return false;
    }
    return true;
}

// The count is cleared and the subscription made before the device sends, because an event sent
// earlier would find no listener. One event is enough, and its content is not compared.
AssertionResult FrontEnd::getsMessage()
{
    m_events.messages = 0;
    if (!subscribeMessages(m_events))
        return AssertionFailure() << "not subscribed";
    if (!m_device->sendMessage())
        return AssertionFailure() << "the device did not send its event";
    return eventually([&] { return m_events.messages > 0; }) ? AssertionSuccess()
                                                             : AssertionFailure() << "no event came";
}

// Takes one of two ways. Where both the front end and the device reconnect by themselves, the grab
// must resume without a new start. Otherwise the loss must be reported as an event, and the device
// is then opened again by hand.
AssertionResult FrontEnd::losesAndRegains()
{
    if (reconnectsByItself() && m_device->reconnectsByItself()) {
        if (!startGrabbing())
            return AssertionFailure() << "grabbing did not start";
        m_device->takeAway();
        // The loss has to be seen before the device returns, or the wait for its return below
        // could be satisfied by the connection that never broke.
        if (!eventually([&] { return !isOpen(); }))
            return AssertionFailure() << "the loss was not noticed";
        m_device->giveBack();
        // Being open is not enough: the grab must be running again too, and nothing here restarts
        // it.
        if (!eventually([&] { return isOpen() && isGrabbing(); }))
            return AssertionFailure() << "the device did not come back grabbing";
        // The first fetches may meet the end of the reconnection.
        if (!eventually([&] { return triggers(1) && fetch().has_value(); }))
            return AssertionFailure() << "no frame after the return";
        // From here on the stream counts as settled, so each of three frames must come and be
        // exact. Comparing the optional with true fails both a missing and a differing frame.
        for (int i = 0; i < 3; ++i) {
            if (!triggers(1) || fetch() != true)
                return AssertionFailure() << "frame " << i << " after the return is missing or differs";
        }
        return stopGrabbing() ? AssertionSuccess() : AssertionFailure() << "grabbing did not stop";
    }
    m_events.offlines = 0;
    m_events.onlines = 0;
    if (!subscribeConnection(m_events))
        return AssertionFailure() << "not subscribed to connection events";
    m_device->takeAway();
    // The time allowed is the device's own: 20 s by default, and 40 s for the camera behind the
    // CameraLink card, whose heartbeat is slower.
    const bool reported = eventually([&] { return m_events.offlines > 0; }, m_device->lossNoticedWithin());
    // The device is given back before the verdict, so that it is present again even when the loss
    // went unreported.
    m_device->giveBack();
    if (!reported)
        return AssertionFailure() << "the loss was not reported";
    // Repeated until it succeeds, as a returning device may not accept a connection at once.
    if (!eventually([&] { return reopen(); }))
        return AssertionFailure() << "the device did not open again";
    // A device or front end without frames has passed once it is open; the others must also
    // deliver three exact frames.
    return noFrames() ? AssertionSuccess() : grabsByCall(3);
}

// All keys must appear in one and the same enumeration, so a camera and its card have to be
// present together. Passing the same key twice, as for a device that streams itself, does no harm.
bool iqxLists(std::initializer_list<std::string_view> keys, uint32_t mask)
{
    IQX_DeviceList list{};
    if (IQX_EnumDevices(&list, mask) != IQX_OK)
        return false;
    return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) {
        // With a count of 0 this searches an empty range, so no key is found and the caller tries
        // again.
        return std::any_of(list.pDevInfo, list.pDevInfo + list.count,
                           [&](const IQX_DeviceInfo& info) { return key == info.cameraKey; });
    });
}

// Throws when no handle can be made, so callers need no check of the result. The handle belongs to
// the caller, and Iqx destroys it in its destructor.
void* iqxHandleOf(const std::string& key)
{
    IQX_HANDLE handle = nullptr;
    if (IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()) != IQX_OK)
        throw std::runtime_error("no handle for " + key);
    return handle;
}

// Joins two enumerations: it looks for the camera by its key, then for the card whose interface
// key the camera's record names. It tries again until a card is found, and returns nothing when
// the time runs out.
std::optional<FgCard> fgCardOf(const std::string& key, uint32_t kind)
{
    FgCard found;
    const bool listed = eventually([&] {
        IQX_FG_InterfaceList cards{};
        IQX_FG_DeviceList cameras{};
        // Cards come before cameras here for the reason that FrameGrabber::open() gives.
        if (IQX_FG_EnumInterface(kind, &cards) != IQX_OK || IQX_FG_EnumDevices(kind, &cameras) != IQX_OK)
            return false;
        for (uint32_t camera = 0; camera < cameras.deviceNum; ++camera) {
            const IQX_FG_DeviceInfo& info = cameras.deviceInfoList[camera];
            // The camera's key here begins with "CaptureCard_", which the other front ends may leave out.
            const std::string_view plain = std::string_view(info.deviceKey).substr(std::strlen("CaptureCard_"));
            // Compares only the end of the wanted key, so "CaptureCard_QXSDK:CL0001" and
            // "QXSDK:CL0001" both match a record whose shortened key is "QXSDK:CL0001".
            for (uint32_t card = 0; card < cards.interfaceNum && key.ends_with(plain); ++card) {
                // The position in this enumeration is kept beside the key, because fgOpen() may
                // need to open the card by index.
                if (std::string(cards.interfaceInfoList[card].interfaceKey) == info.interfaceInfo.interfaceKey)
                    found = {info.interfaceInfo.interfaceKey, card};
            }
        }
        // An empty key means that no pair matched this time, and has the enumeration repeated.
        return !found.key.empty();
    });
    return listed ? std::optional(found) : std::nullopt;
}

// Opens the card, if there is one, and then the camera. The handles are written into the caller's
// variables as they are gained, so after a failure the card may be open and the caller has to
// close it.
bool fgOpen(const FgCard* card, const std::string& key, void*& cardHandle, void*& camera)
{
    int opened = IQX_OK;
    if (card) {
        opened = IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, card->key.c_str(), &cardHandle);
        // When the open by key answers that the card is already connected, the open by index is
        // tried, with the index of the enumeration that found the card.
        if (opened == IQX_ERR_ALREADY_CONNECTED)
            opened = IQX_FG_OpenInterface(card->index, &cardHandle);
    }
    // The camera is not tried when the card failed; without a card `opened` keeps its initial
    // success.
    return opened == IQX_OK && IQX_FG_OpenDevice(IQX_FG_BY_KEY, key.c_str(), &camera) == IQX_OK;
}

namespace {

// The values follow the member order of FrameView, which this unnamed initialization depends on.
// The view points into the frame's own image and owns nothing, so it has to be used before the
// frame is released.
FrameView viewOf(const IQX_Frame& frame)
{
    const IQX_FrameInfo& info = frame.frameInfo;
    return {info.blockID,     frame.pData,           info.imageSize,  info.imageWidth,
            info.imageHeight, info.imagePixelFormat, info.frameStatus};
}

// The view is used after this parameter is gone, so its data pointer relies on the image that the
// caller's frame still holds.
FrameView viewOf(Korva::GenICam::CFrame frame)
{
    return {frame.getBlockId(),    frame.getImage(),       frame.getImageSize(),
            frame.getImageWidth(), frame.getImageHeight(), static_cast<uint32_t>(frame.getImagePixelFormat()),
            frame.getFrameStatus()};
}

// The calls of a function table take the table itself as their first argument, here and throughout
// Tables.
FrameView viewOf(GENICAM_Frame* frame)
{
    return {frame->getBlockId(frame),    frame->getImage(frame),       frame->getImageSize(frame),
            frame->getImageWidth(frame), frame->getImageHeight(frame), frame->getImagePixelFormat(frame),
            frame->getFrameStatus(frame)};
}

/// The two handle-based C interfaces, which name their calls alike: the main one and the frame-grabber one.
struct CCalls {
    // Each call takes the handle first and returns IQX_OK on success, which is what lets
    // CInterface treat both interfaces alike.
    int (*setInt)(void*, const char*, int64_t);
    int (*getInt)(void*, const char*, int64_t*);
    int (*setDouble)(void*, const char*, double);
    int (*getDouble)(void*, const char*, double*);
    int (*setBool)(void*, const char*, bool);
    int (*getBool)(void*, const char*, bool*);
    int (*setSymbol)(void*, const char*, const char*);
    // The text is written into a buffer that the caller provides.
    int (*getSymbol)(void*, const char*, IQX_Text);
    int (*setString)(void*, const char*, const char*);
    int (*getString)(void*, const char*, IQX_Text);
    int (*executeCommand)(void*, const char*);
    int (*start)(void*);
    int (*stop)(void*);
    // The last argument is the longest wait in milliseconds. A frame gained here has to be handed
    // back through releaseFrame.
    int (*getFrame)(void*, IQX_Frame*, uint32_t);
    int (*releaseFrame)(void*, IQX_Frame*);
    // A null callback detaches, which is how detach() uses it.
    int (*attachGrabbing)(void*, IQX_FrameCallBack, void*);
    int (*subscribeConnect)(void*, IQX_ConnectCallBack, void*);
};

// The entries are matched by position with the members of CCalls. Neighbours such as setSymbol and
// setString have the same signature, so exchanging them would compile and call the wrong function.
constexpr CCalls IqxCalls = {
    IQX_SetIntFeatureValue,    IQX_GetIntFeatureValue,
    IQX_SetDoubleFeatureValue, IQX_GetDoubleFeatureValue,
    IQX_SetBoolFeatureValue,   IQX_GetBoolFeatureValue,
    IQX_SetEnumFeatureSymbol,  IQX_GetEnumFeatureSymbol,
    IQX_SetStringFeatureValue, IQX_GetStringFeatureValue,
    IQX_ExecuteCommandFeature, IQX_StartGrabbing,
    IQX_StopGrabbing,          IQX_GetFrame,
    IQX_ReleaseFrame,          IQX_AttachGrabbing,
    IQX_SubscribeConnectArg,
};

// The same order as in the table above; these calls are also checked against IQX_OK.
constexpr CCalls FrameGrabberCalls = {
    IQX_FG_SetIntFeatureValue,    IQX_FG_GetIntFeatureValue,
    IQX_FG_SetDoubleFeatureValue, IQX_FG_GetDoubleFeatureValue,
    IQX_FG_SetBoolFeatureValue,   IQX_FG_GetBoolFeatureValue,
    IQX_FG_SetEnumFeatureSymbol,  IQX_FG_GetEnumFeatureSymbol,
    IQX_FG_SetStringFeatureValue, IQX_FG_GetStringFeatureValue,
    IQX_FG_ExecuteCommandFeature, IQX_FG_StartGrabbing,
    IQX_FG_StopGrabbing,          IQX_FG_GetFrame,
    IQX_FG_ReleaseFrame,          IQX_FG_AttachGrabbing,
    IQX_FG_SubscribeConnectArg,
};

/// The steps that both take the same way, on a handle that controls and one that streams (the same, or its card).
class CInterface : public FrontEnd {
protected:
    explicit CInterface(const CCalls& calls) : m_calls(calls) {}

    // Turns the feature's text into the argument of the typed setter. For a boolean "1" is true
    // and any other text false; a number that cannot be parsed throws.
    bool write(const Feature& feature) override
    {
        const char* name = feature.name;
        switch (feature.type) {
        case FeatureType::integer: return m_calls.setInt(m_control, name, std::stoll(feature.value)) == IQX_OK;
        case FeatureType::floating: return m_calls.setDouble(m_control, name, std::stod(feature.value)) == IQX_OK;
        case FeatureType::boolean: return m_calls.setBool(m_control, name, std::string(feature.value) == "1") == IQX_OK;
        case FeatureType::enumeration: return m_calls.setSymbol(m_control, name, feature.value) == IQX_OK;
        case FeatureType::string: return m_calls.setString(m_control, name, feature.value) == IQX_OK;
        // Commands carry no value and go through execute().
        case FeatureType::command: return false;
        }
        return false;
    }

    std::optional<std::string> read(const Feature& feature) override { return readOf(m_control, feature); }
    std::optional<std::string> readOnStream(const Feature& feature) override { return readOf(m_stream, feature); }

    // Takes the handle as a parameter, so that the same code reads from the camera, from the
    // streaming handle or, in FrameGrabber, from the card. The results have the form of
    // Feature::value, with "1" and "0" for booleans, so that they can be compared with it.
    std::optional<std::string> readOf(void* handle, const Feature& feature)
    {
        const char* name = feature.name;
        // Starts zeroed and serves both text types; the returned string is a copy, so the buffer
        // may go out of scope.
        IQX_Text text{};
        switch (feature.type) {
        case FeatureType::integer:
            if (int64_t value = 0; m_calls.getInt(handle, name, &value) == IQX_OK)
                return std::to_string(value);
            break;
        case FeatureType::floating:
            if (double value = 0; m_calls.getDouble(handle, name, &value) == IQX_OK)
                return std::to_string(value);
            break;
        case FeatureType::boolean:
            if (bool value = false; m_calls.getBool(handle, name, &value) == IQX_OK)
                return value ? "1" : "0";
            break;
        case FeatureType::enumeration:
            if (m_calls.getSymbol(handle, name, text) == IQX_OK)
                return text;
            break;
        case FeatureType::string:
            if (m_calls.getString(handle, name, text) == IQX_OK)
                return text;
            break;
        case FeatureType::command: break;
        }
        return std::nullopt;
    }

    bool execute(const Feature& feature) override { return m_calls.executeCommand(m_control, feature.name) == IQX_OK; }
    bool executeOnStream(const Feature& feature) override
    {
        return m_calls.executeCommand(m_stream, feature.name) == IQX_OK;
    }

    bool startGrabbing() override { return m_calls.start(m_stream) == IQX_OK; }
    bool stopGrabbing() override { return m_calls.stop(m_stream) == IQX_OK; }

    // Returns nothing when no frame came within the time limit, and otherwise whether the frame
    // was accepted.
    std::optional<bool> fetch() override
    {
        IQX_Frame frame;
        if (m_calls.getFrame(m_stream, &frame, GenerousMs) != IQX_OK)
            return std::nullopt;
        // Judged before the release, because the view points into the frame's buffer.
        const bool exact = accepts(viewOf(frame));
        m_calls.releaseFrame(m_stream, &frame);
        return exact;
    }

    // The lambda captures nothing, which lets it become a plain C function pointer. The counter
    // travels as the user pointer and must outlive the attachment.
    bool attach(FrameCounter& counter) override
    {
        const IQX_FrameCallBack onFrame = [](IQX_Frame* frame, void* user) {
            static_cast<FrameCounter*>(user)->count(viewOf(*frame));
        };
        return m_calls.attachGrabbing(m_stream, onFrame, &counter) == IQX_OK;
    }
    bool detach(FrameCounter&) override { return m_calls.attachGrabbing(m_stream, nullptr, nullptr) == IQX_OK; }

    bool subscribeConnection(EventCounter& counter) override
    {
        // The counter is told just whether the event is the online one, so any other event is
        // passed on as not online.
        const IQX_ConnectCallBack onConnection = [](const IQX_SConnectArg* argument, void* user) {
            static_cast<EventCounter*>(user)->connection(argument->event == IQX_EVENT_ONLINE);
        };
        return m_calls.subscribeConnect(m_control, onConnection, &counter) == IQX_OK;
    }

    // The handle that takes the features. It equals m_stream when the device streams itself, and
    // the derived classes compare the two so as not to open, close or destroy one handle twice.
    void* m_control = nullptr;
    void* m_stream = nullptr;

private:
    // Held by reference, so the table must outlive the object; the two constexpr tables above do.
    const CCalls& m_calls;
};

/// The main C interface: a handle for the camera, and one for its card when another object streams.
class Iqx : public CInterface {
public:
    Iqx() : CInterface(IqxCalls) {}
    // The second handle is destroyed only when it is a different one, or the same handle would be
    // destroyed twice.
    ~Iqx() override
    {
        IQX_DestroyHandle(m_control);
        if (m_stream != m_control)
            IQX_DestroyHandle(m_stream);
    }

    // Waits until the enumeration lists the camera and the streaming object, then makes the
    // handles by key and opens them.
    void open(Device& device) override
    {
        m_device = &device;
        const std::string key = device.key();
        const std::string streamKey = device.streamKey();
        if (const auto mask = device.iqxInterface()) {
            if (!eventually([&] { return iqxLists({key, streamKey}, *mask); }))
                throw std::runtime_error(key + " is not listed");
        } else {
            std::cout << "Not enumerated: no interface bit of IQX_EnumDevices reaches the device, which the exported "
                         "classes' own discovery finds.\n";
            // The returned list is dropped. The discovery is run so that the device has been found
            // before the handle is made from its key.
            device.discover();
        }
        m_control = iqxHandleOf(key);
        // One handle serves both roles when the keys are the same, and every later comparison of
        // the two handles builds on that.
        m_stream = streamKey == key ? m_control : iqxHandleOf(streamKey);
        if (!openBoth())
            throw std::runtime_error(key + " did not open");
    }

    bool reconnectsByItself() const override { return true; }

    // Closes the camera before its card, the reverse of openBoth(). The handles stay valid, so
    // openAgain() can use them after a force.
    AssertionResult closes() override
    {
        const bool closed = IQX_Close(m_control) == IQX_OK && (m_stream == m_control || IQX_Close(m_stream) == IQX_OK);
        return closed && !IQX_IsOpen(m_control) ? AssertionSuccess() : AssertionFailure() << "not closed";
    }

protected:
    bool subscribeMessages(EventCounter& counter) override
    {
        // The form with the event's bytes hears every technology's events.
        const IQX_MsgChannelCallBackEx onMessage = [](const IQX_SMsgChannelArgEx*, void* user) {
            ++static_cast<EventCounter*>(user)->messages;
        };
        // The subscription goes to the handle that owns the message channel, which for a camera
        // behind a CameraLink card is the card's port.
        return IQX_SubscribeMsgChannelArgEx(m_device->messagesOnStream() ? m_stream : m_control, onMessage, &counter) ==
               IQX_OK;
    }

    // The results of the closes are ignored, since the connection may already be gone after a
    // loss. What counts is whether both open again on the same handles.
    bool reopen() override
    {
        IQX_Close(m_control);
        if (m_stream != m_control)
            IQX_Close(m_stream);
        return openBoth();
    }

    // Connection is asked of the camera and grabbing of the streaming handle, which differ for a
    // camera behind a card.
    bool isOpen() override { return IQX_IsOpen(m_control); }
    bool isGrabbing() override { return IQX_IsGrabbing(m_stream); }

    int force(const std::string& address) override
    {
        return IQX_GIGE_ForceIpAddress(m_control, address.c_str(), ForcedMask, ForcedGateway);
    }
    // Has forcesAddress() close the camera before the force and call openAgain() after it.
    bool forcesClosedOnly() const override { return true; }
    bool openAgain() override { return openBoth(); }

private:
    /// A camera behind a card opens after the card.
    bool openBoth() { return (m_stream == m_control || IQX_Open(m_stream) == IQX_OK) && IQX_Open(m_control) == IQX_OK; }
};

/// The frame-grabber interface: the card's handle, and the handle of the camera behind it, which also streams. A
/// camera behind no card is found by a mask of no card's bit, and opened without a card: it controls, but nothing
/// streams for it.
class FrameGrabber : public CInterface {
public:
    FrameGrabber() : CInterface(FrameGrabberCalls) {}
    ~FrameGrabber() override { closeBoth(); }

    // Takes one of two ways: a device behind no card is found by the mere count of cameras and
    // opened by its key alone, while one behind a card needs that card found and opened first.
    void open(Device& device) override
    {
        m_device = &device;
        m_key = device.key();
        if (!device.cardKind()) {
            // Its record stays blank, as it matches no card: only the count tells that it was found. The cards are
            // enumerated first, as a program does: the camera enumeration looks up each card of the last card
            // enumeration, and fails while one of them is gone.
            const bool found = eventually([&] {
                IQX_FG_InterfaceList cards{};
                IQX_FG_DeviceList cameras{};
                return IQX_FG_EnumInterface(NoCardBit, &cards) == IQX_OK &&
                       IQX_FG_EnumDevices(NoCardBit, &cameras) == IQX_OK && cameras.deviceNum > 0;
            });
            if (!found || !openBoth())
                throw std::runtime_error(m_key + " did not open");
            return;
        }
        const std::optional<FgCard> card = fgCardOf(m_key, *device.cardKind());
        if (!card)
            throw std::runtime_error(m_key + " is not listed behind a card");
        // Kept for reopen(), which opens the same card again without another enumeration.
        m_card = *card;
        if (!openBoth())
            throw std::runtime_error(m_key + " and its card did not open");
    }

    // Closes the camera first and its card after it, and leaves the card alone when the camera did
    // not close.
    AssertionResult closes() override
    {
        const bool closed = IQX_FG_CloseDevice(m_control) == IQX_OK &&
                            (m_card.key.empty() || IQX_FG_CloseInterface(m_cardHandle) == IQX_OK);
        // Asked while the handle's value is still known; the next statement clears the handles so
        // that the destructor does not close them a second time.
        const bool open = IQX_FG_IsDeviceOpen(m_control);
        m_control = m_stream = m_cardHandle = nullptr;
        return closed && !open ? AssertionSuccess() : AssertionFailure() << "not closed";
    }

protected:
    // Gives the reason why a device behind no card is not asked for frames, which noFrames()
    // passes on when the device itself has none.
    const char* noFramesOf(const Device& device) const override
    {
        return device.cardKind() ? nullptr
                                 : "the frame-grabber interface streams only through a capture card, and the device "
                                   "sits behind none";
    }

    bool subscribeMessages(EventCounter& counter) override
    {
        const IQX_FG_MsgChannelCallBack onMessage = [](const IQX_FG_SMsgChannelArg*, void* user) {
            ++static_cast<EventCounter*>(user)->messages;
        };
        // m_stream is the camera's handle in this class, so a channel of the card has to be
        // addressed through the card's own handle.
        void* const channel = m_device->messagesOnStream() ? m_cardHandle : m_control;
        return IQX_FG_SubscribeMsgChannelArg(channel, onMessage, &counter) == IQX_OK;
    }

    /// The card, which owns the stream.
    bool executeOnStream(const Feature& feature) override
    {
        return IQX_FG_ExecuteCommandFeature(m_cardHandle, feature.name) == IQX_OK;
    }
    std::optional<std::string> readOnStream(const Feature& feature) override { return readOf(m_cardHandle, feature); }

    // Closing clears the handles and opening makes new ones, unlike Iqx, which keeps its handles
    // across a reopen.
    bool reopen() override
    {
        closeBoth();
        return openBoth();
    }

    int force(const std::string& address) override
    {
        return IQX_FG_GIGE_ForceIpAddress(m_control, address.c_str(), ForcedMask, ForcedGateway);
    }

private:
    /// Of none of the card kinds: every technology that a discovery takes by default.
    static constexpr uint32_t NoCardBit = 16;

    // An empty card key stands for no card and is passed on as null. m_stream is set even after a
    // failure, so that both names keep holding the same handle.
    bool openBoth()
    {
        const bool opened = fgOpen(m_card.key.empty() ? nullptr : &m_card, m_key, m_cardHandle, m_control);
        m_stream = m_control;
        return opened;
    }

    // Copes with a half open state, such as a card whose camera failed to open, by closing just
    // what is there. A second call finds null handles and does nothing, so the destructor may
    // follow closes().
    void closeBoth()
    {
        if (m_control != nullptr)
            IQX_FG_CloseDevice(m_control);
        if (m_cardHandle != nullptr)
            IQX_FG_CloseInterface(m_cardHandle);
        m_control = m_stream = m_cardHandle = nullptr;
    }

    std::string m_key;
    FgCard m_card; ///< no key for a device behind no card
    // Kept apart from m_stream because triggers, the features of the stream and some messages go
    // to the card, while frames are fetched from the camera's handle.
    IQX_FG_IF_HANDLE m_cardHandle = nullptr;
};

using namespace Korva::GenICam;
using Korva::Infra::CString;

// Builds a node object of the feature's type for one call. Unlike the handle-based write(), it
// also executes commands, so the execute operations of Classes can use it directly.
bool writeNode(const ICameraPtr& camera, const Feature& feature)
{
    switch (feature.type) {
    case FeatureType::integer: return CIntNode(camera, feature.name).setValue(int64_t{std::stoll(feature.value)});
    case FeatureType::floating: return CDoubleNode(camera, feature.name).setValue(std::stod(feature.value));
    case FeatureType::boolean: return CBoolNode(camera, feature.name).setValue(std::string(feature.value) == "1");
    case FeatureType::enumeration: return CEnumNode(camera, feature.name).setValueBySymbol(feature.value);
    case FeatureType::string: return CStringNode(camera, feature.name).setValue(feature.value);
    case FeatureType::command: return CCmdNode(camera, feature.name).execute();
    }
    return false;
}

// The class counterpart of CInterface::readOf(), with the same text forms. A command has nothing
// to read and yields nothing, as does a failed read.
std::optional<std::string> readNode(const ICameraPtr& camera, const Feature& feature)
{
    CString text;
    switch (feature.type) {
    case FeatureType::integer:
        if (int64_t value = 0; CIntNode(camera, feature.name).getValue(value))
            return std::to_string(value);
        break;
    case FeatureType::floating:
        if (double value = 0; CDoubleNode(camera, feature.name).getValue(value))
            return std::to_string(value);
        break;
    case FeatureType::boolean:
        if (bool value = false; CBoolNode(camera, feature.name).getValue(value))
            return value ? "1" : "0";
        break;
    case FeatureType::enumeration:
        if (CEnumNode(camera, feature.name).getValueSymbol(text))
            return text.str();
        break;
    case FeatureType::string:
        if (CStringNode(camera, feature.name).getValue(text))
            return text.str();
        break;
    case FeatureType::command: break;
    }
    return std::nullopt;
}

/// The camera object of the discovery that found the key.
/// The device's discovery, once it lists the device's cameras, which may take a moment to appear.
CSystem::CameraList discoverUntilListed(const Device& device)
{
    // Declared outside the retried step, so that the last list is returned even when the time runs
    // out. cameraOf() then throws with the key that is missing.
    CSystem::CameraList cameras;
    const auto lists = [&](const std::string& key) {
        return std::ranges::any_of(cameras, [&](const ICameraPtr& camera) { return key == camera->getKey(); });
    };
    eventually([&] {
        cameras = device.discover();
        return lists(device.key()) && lists(device.streamKey());
    });
    return cameras;
}

// Returns the first camera with the key and throws when there is none, so a result is never empty
// for lack of a match.
ICameraPtr cameraOf(const CSystem::CameraList& cameras, const std::string& key)
{
    for (const auto& camera : cameras) {
        if (key == camera->getKey())
            return camera;
    }
    throw std::runtime_error(key + " was not discovered");
}

// These callbacks are named functions because detaching has to pass the same function and the same
// user pointer as attaching. The cast takes away a const that the callback's signature adds; the
// counter itself was not const when it was attached.
void onFrameCounted(const CFrame& frame, const void* user)
{
    static_cast<FrameCounter*>(const_cast<void*>(user))->count(viewOf(frame));
}
void onMessageCounted(const SMsgEventArg&, void* user)
{
    ++static_cast<EventCounter*>(user)->messages;
}
void onConnectionCounted(const SConnectArg& argument, void* user)
{
    static_cast<EventCounter*>(user)->connection(argument.event == SConnectArg::onLine);
}

/// The exported classes: the camera objects, a stream source, an event subscription and the node classes.
class Classes : public FrontEnd {
public:
    // The stream source and the subscriptions go before the connection that they work on. The
    // cameras are checked because open() may have thrown before they were set.
    ~Classes() override
    {
        m_source.reset();
        endSubscriptions();
        if (m_camera)
            m_camera->disConnect();
        if (m_streamCamera && m_streamCamera != m_camera)
            m_streamCamera->disConnect();
    }

    void open(Device& device) override
    {
        m_device = &device;
        const CSystem::CameraList cameras = discoverUntilListed(device);
        m_camera = cameraOf(cameras, device.key());
        // Taken from the same list, so a device that streams itself is meant to give the same
        // camera object twice; the comparisons of the two pointers depend on that.
        m_streamCamera = cameraOf(cameras, device.streamKey());
        if (!connectBoth())
            throw std::runtime_error("the camera did not open");
    }

    // Drops the source and the subscriptions first. source() and subscription() make new ones when
    // they are next needed.
    AssertionResult closes() override
    {
        m_source.reset();
        endSubscriptions();
        const bool closed = m_camera->disConnect() && (m_streamCamera == m_camera || m_streamCamera->disConnect());
        return closed && !m_camera->isConnected() ? AssertionSuccess() : AssertionFailure() << "not closed";
    }

protected:
    bool write(const Feature& feature) override { return writeNode(m_camera, feature); }
    std::optional<std::string> read(const Feature& feature) override { return readNode(m_camera, feature); }
    bool execute(const Feature& feature) override { return writeNode(m_camera, feature); }
    bool executeOnStream(const Feature& feature) override { return writeNode(m_streamCamera, feature); }
    std::optional<std::string> readOnStream(const Feature& feature) override
    {
        return readNode(m_streamCamera, feature);
    }

    bool startGrabbing() override { return source()->startGrabbing(); }
    bool stopGrabbing() override { return source()->stopGrabbing(); }

    std::optional<bool> fetch() override
    {
        CFrame frame;
        if (!source()->getFrame(frame, GenerousMs))
            return std::nullopt;
        return accepts(viewOf(frame));
    }

    bool attach(FrameCounter& counter) override { return source()->attachGrabbingEx(&onFrameCounted, &counter); }
    bool detach(FrameCounter& counter) override { return source()->detachGrabbingEx(&onFrameCounted, &counter); }

    bool subscribeMessages(EventCounter& counter) override
    {
        // An object separate from the connection subscription, since messages may come from the
        // streaming camera while connection events are taken from the controlling one.
        m_messages =
            CSystem::getInstance().createEventSubscribe(m_device->messagesOnStream() ? m_streamCamera : m_camera);
        // Remembered because unsubscribing needs the same counter again.
        m_messageCounter = &counter;
        return m_messages->subscribeMsgEventEx(&onMessageCounted, &counter);
    }
    bool subscribeConnection(EventCounter& counter) override
    {
        m_connectionCounter = &counter;
        return subscription()->subscribeConnectArgsEx(&onConnectionCounted, &counter);
    }

    int force(const std::string& address) override
    {
        const IGigECameraPtr view = IGigECamera::getInstance(m_camera);
        if (!view)
            throw std::runtime_error("no GigE view of " + m_device->key());
        const bool taken = view->forceIpAddress(address.c_str(), ForcedMask, ForcedGateway);
        // Brings the boolean to the form of the C interfaces: 0 for success, otherwise the
        // library's error. The error is fetched right after the failed call, before another call
        // could replace it.
        return taken ? 0 : static_cast<int>(Korva::Infra::getLastError());
    }

    // The stream source is dropped so that the next grab makes one on the new connection. The
    // subscriptions stay, and the results of the disconnects are ignored, as the device may
    // already be gone.
    bool reopen() override
    {
        m_source.reset();
        m_camera->disConnect();
        if (m_streamCamera != m_camera)
            m_streamCamera->disConnect();
        return connectBoth();
    }

private:
    // The streaming camera, a card's port for a camera behind a card, connects first; if it fails,
    // the other is not tried.
    bool connectBoth() { return (m_streamCamera == m_camera || m_streamCamera->connect()) && m_camera->connect(); }

    /// A callback stays attached to its camera, which outlives the test in the process's list, until it is detached;
    /// a later test's counter at the same address would then be refused as attached already.
    void endSubscriptions()
    {
        // Both parts are needed: a subscription object may exist without a counter, and then there
        // is nothing to take back.
        if (m_subscription && m_connectionCounter)
            m_subscription->unsubscribeConnectArgsEx(&onConnectionCounted, m_connectionCounter);
        if (m_messages && m_messageCounter)
            m_messages->unsubscribeMsgEventEx(&onMessageCounted, m_messageCounter);
        m_connectionCounter = m_messageCounter = nullptr;
        m_subscription.reset();
        m_messages.reset();
    }

    // Made at the first use and kept, so that starting, fetching, attaching and stopping all work
    // on one source until it is reset.
    const IStreamSourcePtr& source()
    {
        if (!m_source)
            m_source = CSystem::getInstance().createStreamSource(m_streamCamera);
        return m_source;
    }

    const IEventSubscribePtr& subscription()
    {
        if (!m_subscription)
            m_subscription = CSystem::getInstance().createEventSubscribe(m_camera);
        return m_subscription;
    }

    ICameraPtr m_camera;
    ICameraPtr m_streamCamera;
    IStreamSourcePtr m_source;
    IEventSubscribePtr m_subscription;
    IEventSubscribePtr m_messages;
    EventCounter* m_connectionCounter = nullptr;
    EventCounter* m_messageCounter = nullptr;
};

/// The objects of the integrated cameras are kept for the process, one per camera key, each with the camera that it
/// was made from, until a discovery of integrated cameras forgets them all: an earlier cell's object of the key holds
/// that cell's camera. This one looks for USB3 Vision cameras alone, which are not the device's.
void forgetIntegratedCameras()
{
    CSystem::IntegratedCameraList none;
    CSystem::getInstance().discovery(none, 1 << CSystem::typeUsb3);
}

/// The integrated camera: its own open, grab and events, its shortcuts for the features that it has them for, and
/// the node classes on its camera for the others.
class Integrated : public FrontEnd {
public:
    ~Integrated() override
    {
        if (m_camera)
            m_camera->close();
        if (m_streamCamera && m_streamCamera != m_camera)
            m_streamCamera->close();
    }

    // Finds the cameras by the integrated discovery where a technology bit reaches the device, and
    // otherwise wraps the camera objects of the device's own discovery. Both ways end in the same
    // check and open.
    void open(Device& device) override
    {
        m_device = &device;
        if (const auto mask = device.iqxInterface()) {
            CSystem::IntegratedCameraList cameras;
            // Passes over empty entries and cameras without a key, and returns an empty pointer
            // when nothing matches.
            const auto find = [&](const std::string& key) {
                const auto found = std::ranges::find_if(cameras, [&](const CIntegratedCameraPtr& camera) {
                    const char* named = camera ? camera->getKey() : nullptr;
                    return named != nullptr && key == named;
                });
                return found == cameras.end() ? CIntegratedCameraPtr() : *found;
            };
            // Its result is not looked at here: after the time limit a camera that was not found
            // is empty, which the check below the branches catches.
            eventually([&] {
                if (!CSystem::getInstance().discovery(cameras, static_cast<int>(*mask)))
                    return false;
                m_camera = find(device.key());
                m_streamCamera = find(device.streamKey());
                return m_camera && m_streamCamera;
            });
        } else {
            std::cout << "Not discovered as an integrated camera: no technology bit of the integrated discovery "
                         "reaches the device, which the exported classes' own discovery finds.\n";
            forgetIntegratedCameras();
            const CSystem::CameraList cameras = discoverUntilListed(device);
            m_camera = CIntegratedCamera::getInstance(cameraOf(cameras, device.key()));
            m_streamCamera = CIntegratedCamera::getInstance(cameraOf(cameras, device.streamKey()));
        }
        if (!m_camera || !m_streamCamera || !openBoth())
            throw std::runtime_error("the integrated camera did not open");
    }

    // States why no messages are expected of this front end, which is also why subscribeMessages()
    // merely returns false.
    const char* noMessages(const Device&) const override
    {
        return "it offers connection, parameter and stream events only";
    }

    AssertionResult closes() override
    {
        const bool closed = m_camera->close() && (m_streamCamera == m_camera || m_streamCamera->close());
        return closed && !m_camera->isOpen() ? AssertionSuccess() : AssertionFailure() << "not closed";
    }

protected:
    // Chooses by name, not by type: four names have a shortcut of the integrated camera, and the
    // rest, such as PixelFormat or Gain, go through the node classes on its underlying camera.
    bool write(const Feature& feature) override
    {
        const std::string name = feature.name;
        if (name == "Width")
            return m_camera->setWidth(std::stoll(feature.value));
        if (name == "ExposureTime")
            return m_camera->setExposureTime(std::stod(feature.value));
        if (name == "ReverseX")
            return m_camera->setReverseX(std::string(feature.value) == "1");
        if (name == "DeviceUserID")
            return m_camera->setDeviceUserID(feature.value);
        return writeNode(m_camera->getCamera(), feature);
    }

    // Width and ReverseX are handed back as plain values without a success flag, so these two
    // always yield a text. ExposureTime and the node classes can report a failed read.
    std::optional<std::string> read(const Feature& feature) override
    {
        const std::string name = feature.name;
        if (name == "Width")
            return std::to_string(m_camera->getWidth());
        if (double value = 0; name == "ExposureTime")
            return m_camera->getExposureTime(value) ? std::optional(std::to_string(value)) : std::nullopt;
        if (name == "ReverseX")
            return m_camera->getReverseX() ? "1" : "0";
        return readNode(m_camera->getCamera(), feature);
    }

    bool execute(const Feature& feature) override { return execute(*m_camera, feature); }
    bool executeOnStream(const Feature& feature) override { return execute(*m_streamCamera, feature); }
    std::optional<std::string> readOnStream(const Feature& feature) override
    {
        return readNode(m_streamCamera->getCamera(), feature);
    }

    bool startGrabbing() override { return m_streamCamera->startGrabbing(); }
    bool stopGrabbing() override { return m_streamCamera->stopGrabbing(); }

    std::optional<bool> fetch() override
    {
        CFrame frame;
        if (!m_streamCamera->getFrame(frame, GenerousMs))
            return std::nullopt;
        return accepts(viewOf(frame));
    }

    bool attach(FrameCounter& counter) override
    {
        // Kept in a member because detach() has to present the same object again. It refers to the
        // counter, which therefore must outlive the attachment.
        m_onFrame = CIntegratedCamera::FrameProc([&counter](const CFrame& frame) { counter.count(viewOf(frame)); });
        return m_streamCamera->attachGrabbing(m_onFrame);
    }
    bool detach(FrameCounter&) override { return m_streamCamera->detachGrabbing(m_onFrame); }

    bool subscribeMessages(EventCounter&) override { return false; }
    bool subscribeConnection(EventCounter& counter) override
    {
        // Also kept in a member; it holds a reference to the counter, as the frame callback does.
        m_onConnection = CIntegratedCamera::ConnectProc(
            [&counter](const SConnectArg& argument) { counter.connection(argument.event == SConnectArg::onLine); });
        return m_camera->subscribeConnectArgs(m_onConnection);
    }

    int force(const std::string& address) override
    {
        const bool taken = m_camera->forceIpAddress(address.c_str(), ForcedMask, ForcedGateway);
        return taken ? 0 : static_cast<int>(Korva::Infra::getLastError());
    }

    bool reopen() override
    {
        m_camera->close();
        if (m_streamCamera != m_camera)
            m_streamCamera->close();
        return openBoth();
    }

private:
    // Static and given the camera, so that it serves the controlling and the streaming one alike.
    // The software trigger has a shortcut of its own; any other command is executed as a node.
    static bool execute(CIntegratedCamera& camera, const Feature& feature)
    {
        return std::string(feature.name) == "TriggerSoftware" ? camera.executeSoftTriggerCmd()
                                                              : writeNode(camera.getCamera(), feature);
    }

    bool openBoth() { return (m_streamCamera == m_camera || m_streamCamera->open()) && m_camera->open(); }

    CIntegratedCameraPtr m_camera;
    CIntegratedCameraPtr m_streamCamera;
    CIntegratedCamera::FrameProc m_onFrame;
    CIntegratedCamera::ConnectProc m_onConnection;
};

/// The function tables: the system table's discovery, camera tables, node tables, a stream table and an event table.
class Tables : public FrontEnd {
public:
    // Ends everything that uses the camera before disconnecting it. isConnected() answers 0 when
    // the camera is connected, following the tables' rule that 0 means yes or success.
    ~Tables() override
    {
        release(m_stream);
        endSubscriptions();
        if (m_camera != nullptr && m_camera->isConnected(m_camera) == 0)
            m_camera->disConnect(m_camera);
    }

    // The device must have a tablesInterface(), as its value is taken without a check. The
    // discovery's own list is not used; the camera is asked for by its key afterwards.
    void open(Device& device) override
    {
        m_device = &device;
        GENICAM_System* system = nullptr;
        if (GENICAM_getSystemInstance(&system) != 0)
            throw std::runtime_error("no system table");
        const std::string key = device.key();
        const bool found = eventually([&] {
            GENICAM_Camera* cameras = nullptr;
            uint32_t count = 0;
            if (system->discovery(system, &cameras, &count, *device.tablesInterface()) != 0)
                return false;
            m_camera = system->getCamera(system, key.c_str());
            return m_camera != nullptr;
        });
        // The order matters: m_camera is null when nothing was found, and the connection is then
        // not tried.
        if (!found || m_camera->connect(m_camera, GENICAM_ACCESS_CONTROL) != 0)
            throw std::runtime_error(key + " did not open");
    }

    const char* noMessages(const Device& device) const override
    {
        return device.isGigEVisionChannel() ? nullptr : "the tables hear the message channel of GigE Vision only";
    }

    AssertionResult closes() override
    {
        release(m_stream);
        endSubscriptions();
        // Here 0 from disConnect() is success, whereas a value other than 0 from isConnected()
        // means that the camera is no longer connected.
        const bool closed = m_camera->disConnect(m_camera) == 0 && m_camera->isConnected(m_camera) != 0;
        return closed ? AssertionSuccess() : AssertionFailure() << "not closed";
    }

protected:
    bool write(const Feature& feature) override
    {
        // The lambda is compiled once for each node type. A table with an execute member is a
        // command and is run; for the others the type of the node picks the overload of set().
        // This is why execute() can simply call write().
        return withNode(feature, [&](auto* node) {
            if constexpr (requires { node->execute(node); })
                return node->execute(node) == 0;
            else
                return set(node, feature.value) == 0;
        });
    }

    std::optional<std::string> read(const Feature& feature) override
    {
        // Filled from inside the lambda, since withNode() returns just a bool. It stays empty for
        // a command, for a failed read and when the node could not be created.
        std::optional<std::string> value;
        withNode(feature, [&](auto* node) {
            if constexpr (!requires { node->execute(node); })
                value = get(node);
            return true;
        });
        return value;
    }

    bool execute(const Feature& feature) override { return write(feature); }

    // stream() fills m_stream at the first use. Since C++17 the called expression is evaluated
    // before its arguments, so m_stream is already set when it is passed.
    bool startGrabbing() override { return stream()->startGrabbing(m_stream, 0, GENICAM_GRAB_SEQUENTIAL) == 0; }
    bool stopGrabbing() override { return stream()->stopGrabbing(m_stream) == 0; }

    std::optional<bool> fetch() override
    {
        GENICAM_Frame* frame = nullptr;
        if (stream()->getFrame(m_stream, &frame, GenerousMs) != 0)
            return std::nullopt;
        // A frame that is not valid counts as one that came and was wrong. The verdict is formed
        // before the release, because the view points into the frame.
        const bool exact = frame->valid(frame) == 0 && accepts(viewOf(frame));
        frame->release(frame);
        return exact;
    }

    bool attach(FrameCounter& counter) override
    {
        // The same function and counter have to be given to the detach below, which identifies the
        // attachment by them.
        return stream()->attachGrabbingEx(m_stream, &onFrame, &counter) == 0;
    }
    bool detach(FrameCounter& counter) override
    {
        return stream()->detachGrabbingEx(m_stream, &onFrame, &counter) == 0;
    }

    bool subscribeMessages(EventCounter& counter) override
    {
        m_messageCounter = &counter;
        return events()->subscribeMsgChannelEx(m_events, onMessage, &counter) == 0;
    }
    bool subscribeConnection(EventCounter& counter) override
    {
        m_connectionCounter = &counter;
        return events()->subscribeConnectArgsEx(m_events, onConnection, &counter) == 0;
    }

    // The stream table is released so that the next grab creates one on the new connection, while
    // the event table and its subscriptions are kept.
    bool reopen() override
    {
        release(m_stream);
        m_camera->disConnect(m_camera);
        return m_camera->connect(m_camera, GENICAM_ACCESS_CONTROL) == 0;
    }

private:
    // The callback hands the frame back itself, after counting, as the view needs the image until
    // then. The callbacks of the other front ends do not release theirs.
    static void onFrame(GENICAM_Frame* frame, void* user)
    {
        static_cast<FrameCounter*>(user)->count(viewOf(frame));
        frame->release(frame);
    }
    static void onMessage(const GENICAM_SMsgChannelArg*, void* user) { ++static_cast<EventCounter*>(user)->messages; }
    static void onConnection(const GENICAM_SConnectArg* argument, void* user)
    {
        // Only the value 1 is passed on as online; any other event is not.
        static_cast<EventCounter*>(user)->connection(argument->event == 1);
    }

    /// A subscription stays with its camera, which outlives the test in the process's list, until it is ended; the
    /// camera's place for that kind would then be taken for a later test.
    void endSubscriptions()
    {
        // The subscriptions are ended while the event table still exists; it is released at the
        // end.
        if (m_events != nullptr && m_connectionCounter != nullptr)
            m_events->unsubscribeConnectArgsEx(m_events, onConnection, m_connectionCounter);
        if (m_events != nullptr && m_messageCounter != nullptr)
            m_events->unsubscribeMsgChannelEx(m_events, onMessage, m_messageCounter);
        m_connectionCounter = m_messageCounter = nullptr;
        release(m_events);
    }

    // Takes the pointer by reference and clears it, so releasing again does nothing and the
    // destructor may follow closes(). A cleared pointer also makes stream() and events() create a
    // new table.
    template <class Table>
    static void release(Table*& table)
    {
        if (table != nullptr)
            table->release(table);
        table = nullptr;
    }

    // Creates the table when there is none and throws when that fails, so callers can use the
    // result without a check.
    GENICAM_StreamSource* stream()
    {
        GENICAM_StreamSourceInfo info{.pCamera = m_camera};
        if (m_stream == nullptr && GENICAM_createStreamSource(&info, &m_stream) != 0)
            throw std::runtime_error("no stream table");
        return m_stream;
    }

    GENICAM_EventSubscribe* events()
    {
        GENICAM_EventSubscribeInfo info{.pCamera = m_camera};
        if (m_events == nullptr && GENICAM_createEventSubscribe(&info, &m_events) != 0)
            throw std::runtime_error("no event table");
        return m_events;
    }

    /// Calls `use` with a node table of the feature's type, and releases it.
    template <class Use>
    bool withNode(const Feature& feature, Use use)
    {
        GENICAM_NodeInfo info{.pCamera = m_camera};
        // Copies at most one byte less than the field holds. The rest of the structure was zeroed
        // by its initialization, so the name stays terminated, and a longer one would be cut.
        std::strncpy(info.attrName, feature.name, sizeof info.attrName - 1);
        // The node argument arrives as a typed null pointer, which tells the generic lambda the
        // table's type, and `create` fills it in. The node is released whether or not `use`
        // succeeded.
        const auto with = [&](auto create, auto* node) {
            if (create(&info, &node) != 0)
                return false;
            const bool result = use(node);
            node->release(node);
            return result;
        };
        switch (feature.type) {
        case FeatureType::integer: return with(GENICAM_createIntNode, static_cast<GENICAM_IntNode*>(nullptr));
        case FeatureType::floating: return with(GENICAM_createDoubleNode, static_cast<GENICAM_DoubleNode*>(nullptr));
        case FeatureType::boolean: return with(GENICAM_createBoolNode, static_cast<GENICAM_BoolNode*>(nullptr));
        case FeatureType::enumeration: return with(GENICAM_createEnumNode, static_cast<GENICAM_EnumNode*>(nullptr));
        case FeatureType::string: return with(GENICAM_createStringNode, static_cast<GENICAM_StringNode*>(nullptr));
        case FeatureType::command: return with(GENICAM_createCmdNode, static_cast<GENICAM_CmdNode*>(nullptr));
        }
        return false;
    }

    // One overload for each table type, so that the generic lambda in write() finds the right
    // conversion at compile time. As in the other front ends, a text that is not a number throws.
    static int set(GENICAM_IntNode* node, const char* value) { return node->setValue(node, std::stoll(value)); }
    static int set(GENICAM_DoubleNode* node, const char* value) { return node->setValue(node, std::stod(value)); }
    static int set(GENICAM_BoolNode* node, const char* value) { return node->setValue(node, value[0] == '1'); }
    static int set(GENICAM_EnumNode* node, const char* value) { return node->setValueBySymbol(node, value); }
    static int set(GENICAM_StringNode* node, const char* value) { return node->setValue(node, value); }

    static std::optional<std::string> get(GENICAM_IntNode* node)
    {
        int64_t value = 0;
        return node->getValue(node, &value) == 0 ? std::optional(std::to_string(value)) : std::nullopt;
    }
    static std::optional<std::string> get(GENICAM_DoubleNode* node)
    {
        double value = 0;
        return node->getValue(node, &value) == 0 ? std::optional(std::to_string(value)) : std::nullopt;
    }
    static std::optional<std::string> get(GENICAM_BoolNode* node)
    {
        // The table gives a boolean as an integer, so true must come as 1 to match the "1" of the
        // feature.
        uint32_t value = 0;
        return node->getValue(node, &value) == 0 ? std::optional(std::to_string(value)) : std::nullopt;
    }
    /// Texts come without a terminator.
    template <class Node>
    static std::optional<std::string> text(Node* node, int (*getter)(Node*, char*, uint32_t*))
    {
        char buffer[256];
        uint32_t size = sizeof buffer;
        return getter(node, buffer, &size) == 0 ? std::optional(std::string(buffer, size)) : std::nullopt;
    }
    static std::optional<std::string> get(GENICAM_EnumNode* node) { return text(node, node->getValueSymbol); }
    static std::optional<std::string> get(GENICAM_StringNode* node) { return text(node, node->getValue); }

    GENICAM_Camera* m_camera = nullptr;
    GENICAM_StreamSource* m_stream = nullptr;
    GENICAM_EventSubscribe* m_events = nullptr;
    EventCounter* m_connectionCounter = nullptr;
    EventCounter* m_messageCounter = nullptr;
};

} // namespace

// Returns a front end that is not connected yet; open() has to be called before any step. The
// destructors release what was opened.
std::unique_ptr<FrontEnd> make(Front front)
{
    switch (front) {
    case Front::iqx: return std::make_unique<Iqx>();
    case Front::classes: return std::make_unique<Classes>();
    case Front::integrated: return std::make_unique<Integrated>();
    case Front::tables: return std::make_unique<Tables>();
    case Front::java: return makeJava();
    case Front::frameGrabber: return std::make_unique<FrameGrabber>();
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    throw std::logic_error("no such front end");
}

} // namespace Matrix
