// Plays the input as what a Java program hands the natives of a camera's registers and memory, and of its stream's
// sizes, and of a text feature: a handle that is open, closed, destroyed or made up, an address, a length of any sign
// and size, an array of any size or none, a Long to fill, and a fault of the camera's next answer. The handles are
// those of USB3 Vision cameras on the simulated bus, through the stand-in VM. No array is touched outside its bounds,
// nothing outside what was asked for changes, what the natives report read is what the camera holds, and a call that
// fails, or that does not name an open camera, reaches no camera and changes nothing on the Java side.

#include "JavaStandIn.h"
#include "api/jni/Natives.h"
#include "foundation/utils/ByteReader.h"
#include "log/Log.h"
#include "platform/UsbHost.h"
#include "qxsdk/genicam/System.h"
#include "sim/usb/U3vCamera.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

using namespace Korva;
using namespace Korva::GenICam;
using namespace Korva::GenICam::Jni;
using Fuzzing::JavaStandIn;
using Fuzzing::Object;

namespace {

constexpr uint64_t Scratch = 0x40000000;  ///< what the cameras hold there is a known pattern
constexpr uint64_t Window = 0x10000;      ///< of the scratch range and of the top of the address space
constexpr uint64_t Top = 0 - Window;      ///< the last window of the address space
constexpr size_t LargestArray = 8192;     ///< beyond several pieces of a request
constexpr uint64_t Features = 0x51000000; ///< the cameras' feature registers, for reads
constexpr uint64_t UserId = 0x184;        ///< DeviceUserID, a string register of 64 bytes
constexpr size_t UserIdLength = 64;
constexpr char OpenSerial[] = "JNI00001";   ///< opened once, and left open
constexpr char ClosedSerial[] = "JNI00002"; ///< opened, then closed
constexpr char GoneSerial[] = "JNI00003";   ///< its handle is destroyed

enum class Which { open, closed, none };

struct Rig {
    Rig()
    {
        DUzEre::setLogLevel(DUzEre::Zovaze_zuder, 0);
        Platform::installUsbHost(bus);
        for (auto* camera : {&open, &closed, &gone}) {
            const char* serial = camera == &open ? OpenSerial : camera == &closed ? ClosedSerial : GoneSerial;
            const std::string place = std::string("1-") + serial[7];
            *camera = std::make_shared<Sim::U3vCamera>(*bus, place, Sim::U3vCameraConfig{.serialNumber = serial});
            for (uint64_t offset = 0; offset < Window + LargestArray; offset += 4)
                (*camera)->writeRegister(Scratch + offset, static_cast<uint32_t>(offset * 0x9E3779B1u + 1));
            bus->plug(place, *camera);
        }
        CSystem::CameraList cameras;
        require(CSystem::getInstance().discovery(cameras, CSystem::typeUsb3) && cameras.size() == 3);
        JNIEnv* const env = machine.env();
        const auto handleOf = [&](const char* serial) {
            const std::string key = std::string("QXSDK:") + serial;
            const auto text = JavaStandIn::reference(machine.make({key.begin(), key.end()}));
            const jlong handle = JNI_createCameraHandleByCameraKey(env, nullptr, static_cast<jstring>(text));
            require(handle != 0);
            return handle;
        };
        openHandle = handleOf(OpenSerial);
        closedHandle = handleOf(ClosedSerial);
        goneHandle = handleOf(GoneSerial);
        require(JNI_open(env, nullptr, openHandle) && JNI_open(env, nullptr, closedHandle));
        require(JNI_close(env, nullptr, closedHandle));
        JNI_destroyCameraHandle(env, nullptr, goneHandle);
        open->clearRequests();
        closed->clearRequests();
        machine.keepWhatIsMade();
    }

    Which which(jlong handle) const
    {
        return handle == openHandle ? Which::open : handle == closedHandle ? Which::closed : Which::none;
    }

    const std::shared_ptr<Sim::UsbBus> bus = std::make_shared<Sim::UsbBus>();
    std::shared_ptr<Sim::U3vCamera> open, closed, gone;
    JavaStandIn machine;
    jlong openHandle = 0, closedHandle = 0, goneHandle = 0;
};

/// One call of a native, as the input gives it.
struct Call {
    explicit Call(ByteReader& in)
        : native(in.u8()), handle(in.u8()), fault(in.u8()), lengthKind(in.u8()), addressKind(in.u8()),
          objectKind(in.u8()), arraySize(in.le16() % (LargestArray + 1)), raw(in.le32()), address(in.le64()),
          other(in.le64())
    {}

    uint8_t native, handle, fault, lengthKind, addressKind, objectKind;
    size_t arraySize;
    uint32_t raw;
    uint64_t address, other;
};

/// The bytes that the camera holds at [address, address + count), wrapping at the end of the address space as it does.
Sim::Bytes held(const Sim::U3vCamera& camera, uint64_t address, size_t count)
{
    Sim::Bytes bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<uint8_t>(camera.readRegister(address + index));
    return bytes;
}

uint64_t littleEndian(const Sim::Bytes& bytes)
{
    uint64_t value = 0;
    for (size_t index = bytes.size(); index-- > 0;)
        value = value << 8 | bytes[index];
    return value;
}

jint lengthOf(const Call& call)
{
    const auto size = static_cast<jint>(call.arraySize);
    const auto raw = static_cast<jint>(call.raw);
    const jint lengths[] = {raw,
                            0,
                            -1,
                            INT_MIN,
                            INT_MAX,
                            size,
                            size + 1,
                            size - 1,
                            static_cast<jint>(1 + call.raw % 8),
                            static_cast<jint>(call.raw % 16),
                            static_cast<jint>(1024 * (1 + call.raw % 4) + (call.raw >> 8) % 3) - 1,
                            size / 2};
    return lengths[call.lengthKind % std::size(lengths)];
}

/// Where a call reads or writes: the scratch range, any address, the end of the address space, or the features. A write
/// goes only to the scratch range or the end of the address space, past which nothing is written, so that it never
/// changes what the camera needs to go on.
uint64_t addressOf(const Call& call, bool write)
{
    const uint64_t offset = call.address % Window;
    switch (call.addressKind % 4) {
    case 1: return write ? Scratch + offset : call.address;
    case 2: return Top + offset;
    case 3: return write ? Scratch + offset : Features + call.address % 0x200;
    default: return Scratch + offset;
    }
}

void setFault(Sim::U3vCamera& camera, const Call& call)
{
    switch (call.fault % 4) {
    case 1: camera.setFaults({.shortReadOnce = true}); break;
    case 2: camera.setFaults({.statusOnce = static_cast<uint16_t>(0x8000 | (call.raw & 0xFF))}); break;
    default: break;
    }
}

/// A native answers the length, or 0 when it fails; it fails when it does not reach the camera, the camera fails or the
/// range runs past the end of the address space, and succeeds in the scratch range otherwise.
void requireAnswer(const Call& call, jint answer, jint length, bool reaches, bool faulty, uint64_t address)
{
    require(answer == 0 || answer == length);
    if (!reaches || faulty || (length > 0 && address + uint32_t(length - 1) < address))
        require(answer == 0);
    if (reaches && !faulty && call.addressKind % 4 == 0)
        require(answer == length);
}

void memoryCall(Rig& rig, const Call& call, Which which, jlong handle, bool write)
{
    JNIEnv* const env = rig.machine.env();
    const jint length = lengthOf(call);
    const uint64_t address = addressOf(call, write);
    const bool hasArray = call.objectKind % 4 != 0;
    std::vector<uint8_t> original(call.arraySize);
    for (size_t index = 0; index < original.size(); ++index)
        original[index] = static_cast<uint8_t>(call.other >> index % 8 * 8) ^ static_cast<uint8_t>(index);
    Object* array = hasArray ? rig.machine.make(original) : nullptr;
    const auto javaArray = static_cast<jbyteArray>(JavaStandIn::reference(array));
    const bool fits = hasArray && length > 0 && size_t(length) <= call.arraySize;
    // What the camera holds where the write goes, and one byte beyond.
    const Sim::Bytes before = write && fits ? held(*rig.open, address, size_t(length) + 1) : Sim::Bytes();

    const jint answer = write ? JNI_writeMemory(env, nullptr, handle, static_cast<jlong>(address), javaArray, length)
                              : JNI_readMemory(env, nullptr, handle, static_cast<jlong>(address), javaArray, length);

    const bool reaches = which == Which::open && fits;
    requireAnswer(call, answer, length, reaches, call.fault % 4 == 2 || (!write && call.fault % 4 == 1), address);
    if (!array)
        return;
    const std::vector<uint8_t>& now = array->bytes;
    require(now.size() == original.size());
    if (write || answer == 0) {
        require(now == original);
    } else {
        require(std::equal(now.begin() + answer, now.end(), original.begin() + answer));
        require(held(*rig.open, address, size_t(answer)) == Sim::Bytes(now.begin(), now.begin() + answer));
    }
    if (write && fits) {
        Sim::Bytes expected = before;
        std::copy_n(original.begin(), answer, expected.begin());
        require(held(*rig.open, address, size_t(length) + 1) == expected);
    }
}

void registerCall(Rig& rig, const Call& call, Which which, jlong handle, bool write)
{
    JNIEnv* const env = rig.machine.env();
    const jint length = lengthOf(call);
    const uint64_t address = addressOf(call, write);
    const bool widthTaken = length >= 1 && length <= 8;
    const Sim::Bytes before = write ? held(*rig.open, address, 9) : Sim::Bytes();
    if (write) {
        const jint answer =
            JNI_writeReg(env, nullptr, handle, static_cast<jlong>(address), static_cast<jlong>(call.other), length);
        requireAnswer(call, answer, length, which == Which::open && widthTaken, call.fault % 4 == 2, address);
        Sim::Bytes expected = before;
        for (jint index = 0; index < answer; ++index)
            expected[size_t(index)] = static_cast<uint8_t>(call.other >> index * 8);
        require(held(*rig.open, address, 9) == expected);
        return;
    }

    // A Long of its own, a shared box, or none.
    Object* box = nullptr;
    switch (call.objectKind % 4) {
    case 1: box = rig.machine.valueOf(static_cast<int8_t>(call.other)); break;
    case 2: box = rig.machine.makeLong(static_cast<jlong>(call.other)); break;
    case 3: box = rig.machine.makeLong(static_cast<int8_t>(call.other)); break;
    default: break;
    }
    const jlong original = box ? box->value : 0;
    const jint answer =
        JNI_readReg(env, nullptr, handle, static_cast<jlong>(address), JavaStandIn::reference(box), length);
    const bool reaches = which == Which::open && widthTaken && box && !box->shared;
    requireAnswer(call, answer, length, reaches, call.fault % 4 == 1 || call.fault % 4 == 2, address);
    if (!box)
        return;
    if (answer == 0)
        require(box->value == original);
    else
        require(static_cast<uint64_t>(box->value) == littleEndian(held(*rig.open, address, size_t(answer))));
}

/// Sets a text feature to a text of up to 79 bytes, which may hold a zero byte, or another feature to a text.
void textCall(Rig& rig, const Call& call, Which which, jlong handle)
{
    std::vector<uint8_t> text(call.raw % 80);
    for (size_t index = 0; index < text.size(); ++index)
        text[index] = static_cast<uint8_t>(call.other >> index % 8 * 8 | 1);
    if (call.raw >> 8 & 1 && !text.empty())
        text[(call.raw >> 9) % text.size()] = 0;
    const char* const names[] = {"DeviceUserID", "Width", "NoSuchFeature", ""};
    const char* const name = names[call.objectKind % std::size(names)];
    JavaStandIn& machine = rig.machine;
    const auto javaName = static_cast<jstring>(JavaStandIn::reference(machine.make({name, name + std::strlen(name)})));
    const auto javaText = static_cast<jstring>(JavaStandIn::reference(machine.make(text)));
    const Sim::Bytes before = held(*rig.open, UserId, UserIdLength + 1);

    const bool set = JNI_stringParamSetValue(machine.env(), nullptr, handle, javaName, javaText);

    // C takes the text up to its first zero byte, and the natives refuse an empty one only as Java sees it.
    const size_t length = static_cast<size_t>(std::ranges::find(text, 0) - text.begin());
    const bool fits = call.objectKind % 4 == 0 && !text.empty() && length <= UserIdLength;
    require(!set || (which == Which::open && fits));
    if (which == Which::open && fits && call.fault % 4 == 0)
        require(set);
    const Sim::Bytes after = held(*rig.open, UserId, UserIdLength + 1);
    if (!set) {
        require(after == before);
        return;
    }
    require(std::equal(text.begin(), text.begin() + static_cast<ptrdiff_t>(length), after.begin()));
    require(after.back() == before.back()); // nothing beyond the register
}

void play(Rig& rig, const Call& call)
{
    JNIEnv* const env = rig.machine.env();
    const jlong handles[] = {rig.openHandle, rig.closedHandle, rig.goneHandle, 0, static_cast<jlong>(call.other)};
    const jlong handle = handles[call.handle % std::size(handles)];
    const Which which = rig.which(handle);
    if (which == Which::open)
        setFault(*rig.open, call);
    else if (which == Which::closed)
        setFault(*rig.closed, call);

    switch (call.native % 7) {
    case 0: memoryCall(rig, call, which, handle, false); break;
    case 1: memoryCall(rig, call, which, handle, true); break;
    case 2: registerCall(rig, call, which, handle, false); break;
    case 3: registerCall(rig, call, which, handle, true); break;
    case 4: textCall(rig, call, which, handle); break;
    case 5: {
        const jboolean set = JNI_setBufferCount(env, nullptr, handle, static_cast<jint>(call.raw));
        require(which != Which::none || !set);
        break;
    }
    default:
        // The USB3 Vision driver sizes its own transfers.
        require(
            !JNI_setUsbUrbTransfer(env, nullptr, handle, static_cast<jint>(call.raw), static_cast<jint>(call.other)));
        break;
    }

    // Only an open camera is asked anything, and the closed one never.
    require(rig.closed->requests().empty());
    if (which != Which::open)
        require(rig.open->requests().empty());
    for (Sim::U3vCamera* camera : {rig.open.get(), rig.closed.get()}) {
        camera->setFaults({});
        camera->clearRequests();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig& rig = *new Rig; // the library's threads may still use it at exit
    ByteReader in(data, size);
    for (int calls = 0; calls < 8 && in.remaining() > 0; ++calls) {
        const Call call(in);
        play(rig, call);
        rig.machine.dropWhatIsNew();
    }
    return 0;
}
