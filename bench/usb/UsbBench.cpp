// Frames of a simulated USB3 Vision camera at full rate, through the library and through a bare loop that takes the
// same transfers into one buffer. Both figures are processor time of the whole process per GB, the simulated camera's
// share included; the ratio is the library's cost over the bare loop's.

#include "platform/UsbHost.h"
#include "qxsdk/iqx.h"
#include "sim/usb/U3vCamera.h"

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

using namespace std::chrono_literals;

constexpr char place[] = "2-1";
constexpr uint32_t width = 2048;
constexpr uint32_t height = 1024;
constexpr int frames = 400;

// Covers all threads of the process, so work done on threads of the library or the simulator
// counts too.
double processorSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return time.tv_sec + time.tv_nsec * 1e-9;
}

struct Figure {
    double secondsPerGigabyte = 0;
    double gigabitsPerSecond = 0;
    int whole = 0;
};

Figure measure(const std::function<int()>& run, uint64_t frameBytes)
{
    const double cpu = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int whole = run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only whole frames count as data: 400 frames of 2,097,152 bytes are 0.839 GB. An incomplete
    // frame adds to the cost but not to the bytes, and setup and shutdown inside run() are part of
    // both times.
    const double gigabytes = double(frameBytes) * whole / 1e9;
    return {(processorSeconds() - cpu) / gigabytes, gigabytes * 8 / wall, whole};
}

Sim::U3vCameraConfig cameraConfig()
{
    return {.width = width, .height = height, .frameInterval = 0us};
}

int throughLibrary()
{
    auto bus = std::make_shared<Sim::UsbBus>();
    // The simulated bus has to be in place before the enumeration, which looks for cameras through
    // the installed host.
    Korva::Platform::installUsbHost(bus);
    bus->plug(place, std::make_shared<Sim::U3vCamera>(*bus, place, cameraConfig()));
    IQX_DeviceList list{};
    IQX_HANDLE handle = nullptr;
    int whole = 0;
    // The chain stops at the first step that fails. The count then stays 0, and the cleanup below
    // still runs for a handle that was created.
    if (IQX_EnumDevices(&list, IQX_INTERFACE_USB3) == IQX_OK && list.count == 1 &&
        IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, list.pDevInfo->cameraKey) == IQX_OK &&
        IQX_Open(handle) == IQX_OK && IQX_StartGrabbing(handle) == IQX_OK) {
        for (int count = 0; count < frames; ++count) {
            IQX_Frame frame{};
            if (IQX_GetFrame(handle, &frame, 5000) != IQX_OK)
                break;
            // The comparison adds 1 for a frame of full size and 0 for a shorter one.
            whole += frame.frameInfo.imageSize == width * height;
            IQX_ReleaseFrame(handle, &frame);
        }
        IQX_StopGrabbing(handle);
    }
    // The handle goes first, while the bus that it was opened on is still installed.
    if (handle)
        IQX_DestroyHandle(handle);
    Korva::Platform::installUsbHost(nullptr);
    return whole;
}

/// Takes each frame's leader, payload and trailer into one buffer, as the camera's streaming registers say.
int bareLoop()
{
    using namespace Korva::Platform;
    auto bus = std::make_shared<Sim::UsbBus>();
    auto camera = std::make_shared<Sim::U3vCamera>(*bus, place, cameraConfig());
    bus->plug(place, camera);
    UsbOpenFailure failure{};
    const auto device = bus->open(place, failure);
    const uint32_t payload = width * height;
    const uint32_t transferSize = 0x344000;
    // The payload is cut into count full transfers, a rest in multiples of 1024 bytes, and what
    // remains below 1024. Here 2,097,152 is less than one transfer of 3,424,256, so count is 0,
    // final1 is the whole payload and final2 is 0.
    const uint32_t final1 = payload % transferSize / 1024 * 1024;
    const uint32_t final2 = payload % transferSize - final1;
    const uint32_t count = payload / transferSize;
    // The camera is told the same sizes that the steps below use. The two must agree, or the
    // transfers would not line up with the parts of a frame.
    camera->writeRegister(Sim::U3vCamera::Sirm + 0x1C, transferSize);
    camera->writeRegister(Sim::U3vCamera::Sirm + 0x20, count);
    camera->writeRegister(Sim::U3vCamera::Sirm + 0x24, final1);
    camera->writeRegister(Sim::U3vCamera::Sirm + 0x28, final2);

    std::vector<uint8_t> buffer(1024 + payload + 1024);
    // Each step is an offset and a size in the buffer. With the sizes above there are three: 512
    // bytes at 0 for the leader, 2,097,152 at 1024 for the payload, and 1024 at 2,098,176 for the
    // trailer.
    std::vector<std::pair<size_t, size_t>> steps{{0, 512}};
    size_t offset = 1024;
    for (uint32_t index = 0; index < count; ++index, offset += transferSize)
        steps.emplace_back(offset, transferSize);
    // An empty part gets no transfer; one submitted for it would take the data meant for the next
    // step.
    for (const uint32_t size : {final1, final2})
        if (size)
            steps.emplace_back(offset, size), offset += size;
    steps.emplace_back(offset, 1024);

    std::mutex mutex;
    std::condition_variable done;
    size_t pending = 0;
    // Declared after the mutex, the condition and the counter, so the transfers are destroyed
    // before what their callbacks refer to.
    std::vector<std::unique_ptr<UsbTransfer>> transfers;
    for (size_t index = 0; index < steps.size(); ++index)
        transfers.push_back(device->newTransfer(Sim::U3vCamera::StreamIn, [&](UsbCompletion) {
            const std::lock_guard lock(mutex);
            --pending;
            done.notify_all();
        }));

    // The camera starts once both its streaming switch and AcquisitionStart are set.
    const auto write = [&](uint64_t address, uint32_t value) {
        // The address and the value follow this prefix with the lowest byte first: a value of 1
        // becomes 1, 0, 0, 0.
        std::vector<uint8_t> command{0x55, 0x33, 0x56, 0x43, 0, 0x40, 0x02, 0x08, 12, 0, 1, 0};
        for (int i = 0; i < 8; ++i)
            command.push_back(static_cast<uint8_t>(address >> 8 * i));
        for (int i = 0; i < 4; ++i)
            command.push_back(static_cast<uint8_t>(value >> 8 * i));
        device->transfer(Sim::U3vCamera::ControlOut, command, 1s);
        uint8_t answer[64];
        // The answer's content is not used, but fetching it keeps each command paired with its own
        // answer.
        device->transfer(Sim::U3vCamera::ControlIn, answer, 1s);
    };
    write(Sim::U3vCamera::Sirm + 0x04, 1);
    write(0x51000100, 1);

    int whole = 0;
    for (int frame = 0; frame < frames; ++frame) {
        {
            const std::lock_guard lock(mutex);
            // Set before the first submit, because a transfer may complete on another thread at
            // once, and its decrement would be overwritten by a later assignment.
            pending = steps.size();
        }
        // Submitted in the order of the stream, so that leader, payload and trailer land at their
        // own offsets.
        for (size_t index = 0; index < steps.size(); ++index)
            transfers[index]->submit({buffer.data() + steps[index].first, steps[index].second}, 0ms);
        std::unique_lock lock(mutex);
        // All frames share one buffer, so the next round may start only when every transfer of
        // this one is done. The predicate also covers completions that came before the wait.
        done.wait(lock, [&] { return pending == 0; });
        whole += buffer[0] == 0x55;
    }
    write(0x51000104, 1);
    return whole;
}

} // namespace

int main()
{
    const uint64_t frameBytes = uint64_t{width} * height;
    const Figure bare = measure(bareLoop, frameBytes);
    const Figure library = measure(throughLibrary, frameBytes);
    // The verdict needs both a ratio of at most 1.2 and all frames whole. With the bare loop at
    // 0.100 s/GB, 0.115 passes as 1.15 x and 0.125 fails. It shows in the printed row alone; the
    // exit status is 0 either way.
    std::printf("| usb3-sim | %d of %d whole at %.2f Gbit/s; %.3f s/GB = %.2f x | %d of %d at %.2f Gbit/s; %.3f s/GB "
                "| 1.2 x | %s |\n",
                library.whole, frames, library.gigabitsPerSecond, library.secondsPerGigabyte,
                library.secondsPerGigabyte / bare.secondsPerGigabyte, bare.whole, frames, bare.gigabitsPerSecond,
                bare.secondsPerGigabyte,
                library.secondsPerGigabyte <= 1.2 * bare.secondsPerGigabyte && library.whole == frames ? "yes" : "NO");
    return 0;
}
