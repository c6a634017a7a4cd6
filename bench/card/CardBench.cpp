// Frames of the simulated CameraLink card's first port, each made by a software trigger: through the library
// (IQX_ExecuteCommandFeature "TriggerSoftware", IQX_GetFrame, IQX_ReleaseFrame), and through the simulated driver's
// own loop (the trigger, the get-buffer and the queue-buffer requests). Both take the same frames of the same card in
// the same process, one round of each at a time; the figure is frames a second, and the ratio is the library's over
// the driver's. Both include the card's own work, which paints every pixel.
//
//     CardBench [frames per round] [rounds]

#include "platform/Driver.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "sim/clcard/ClCard.h"

#include "Rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t width = 1024;
constexpr uint32_t height = 512;

// The driver's control codes and the layout of its frame header, as the card's driver documents them.
constexpr uint32_t Open = 0x222028, StartStream = 0x222018, StopStream = 0x22201C, SoftTrigger = 0x222020,
                   GetBuffer = 0x222010, QueueBuffer = 0x222014;
constexpr size_t HeaderWidth = 24, HeaderHeight = 28;

std::shared_ptr<Sim::ClCard> makeCard()
{
    Sim::ClCardConfig config;
    for (auto& camera : config.cameras) {
        camera.width = width;
        camera.height = height;
    }
    return std::make_shared<Sim::ClCard>(config);
}

struct Round {
    int whole = 0;
    double seconds = 0;
    double rate() const { return whole / seconds; }
};

/// Through the library, with its default buffers.
class Library {
public:
    explicit Library(const std::shared_ptr<Sim::ClCard>& card)
    {
        Korva::Platform::installDriver(Korva::Platform::DriverFamily::clCard, Sim::makeClCardDriver({card}));
        Korva::GenICam::CSystem::CameraList cameras;
        Korva::GenICam::CSystem::getInstance().discoveryByAnyInterfaceType(
            cameras, 1 << Korva::GenICam::CSystem::typeCLCaptureCard);
        if (cameras.empty() || IQX_CreateHandle(&m_handle, IQX_BY_CAMERA_KEY, cameras[0]->getKey()) != IQX_OK ||
            IQX_Open(m_handle) != IQX_OK || IQX_StartGrabbing(m_handle) != IQX_OK) {
            std::fprintf(stderr, "the card did not open through the library\n");
            std::exit(2);
        }
    }
    ~Library()
    {
        IQX_StopGrabbing(m_handle);
        IQX_DestroyHandle(m_handle);
        Korva::Platform::installDriver(Korva::Platform::DriverFamily::clCard, nullptr);
    }

    Round run(int frames)
    {
        Round round;
        const auto start = Clock::now();
        for (int count = 0; count < frames; ++count) {
            IQX_Frame frame{};
            if (IQX_ExecuteCommandFeature(m_handle, "TriggerSoftware") != IQX_OK ||
                IQX_GetFrame(m_handle, &frame, 5000) != IQX_OK)
                break;
            round.whole += frame.frameInfo.imageSize == width * height;
            IQX_ReleaseFrame(m_handle, &frame);
        }
        round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return round;
    }

private:
    IQX_HANDLE m_handle = nullptr;
};

/// The driver's own loop: trigger, take the filled buffer, give it back.
class DriverLoop {
public:
    explicit DriverLoop(Sim::ClCard& card) : m_device(card.open())
    {
        const uint32_t port = 0;
        std::vector<uint8_t> block(64);
        const uint32_t size = width * height;
        const uint32_t count = 8;
        std::memcpy(block.data() + 24, &size, 4);
        std::memcpy(block.data() + 28, &count, 4);
        if (!call(Open, {reinterpret_cast<const uint8_t*>(&port), 4}) || !call(StartStream, block)) {
            std::fprintf(stderr, "the card did not start through its driver\n");
            std::exit(2);
        }
    }
    ~DriverLoop() { call(StopStream, {}); }

    Round run(int frames)
    {
        Round round;
        const auto start = Clock::now();
        const int32_t trigger = 1;
        for (int count = 0; count < frames; ++count) {
            uint64_t address = 0;
            if (!call(SoftTrigger, {reinterpret_cast<const uint8_t*>(&trigger), 4}) ||
                !call(GetBuffer, {}, {reinterpret_cast<uint8_t*>(&address), 8}))
                break;
            const auto* header = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
            uint32_t frameWidth = 0, frameHeight = 0;
            std::memcpy(&frameWidth, header + HeaderWidth, 4);
            std::memcpy(&frameHeight, header + HeaderHeight, 4);
            round.whole += frameWidth == width && frameHeight == height;
            call(QueueBuffer, {reinterpret_cast<const uint8_t*>(&address), 8});
        }
        round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return round;
    }

private:
    bool call(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out = {})
    {
        return m_device->request(code, in, out, 5000ms) == Korva::Platform::RequestResult::done;
    }

    std::unique_ptr<Korva::Platform::Device> m_device;
};

} // namespace

int main(int argc, char** argv)
{
    const Rounds arguments(argc, argv, 2000);
    const int frames = arguments.frames;
    const int rounds = arguments.count;
    const auto card = makeCard();
    std::vector<double> library, driver, ratios;
    int wholeLibrary = 0, wholeDriver = 0;
    for (int round = 0; round < rounds; ++round) {
        const Round ofDriver = DriverLoop(*card).run(frames);
        const Round ofLibrary = Library(card).run(frames);
        wholeDriver += ofDriver.whole;
        wholeLibrary += ofLibrary.whole;
        driver.push_back(ofDriver.rate());
        library.push_back(ofLibrary.rate());
        ratios.push_back(ofLibrary.rate() / ofDriver.rate());
        std::printf("round %d: driver's loop %.0f frames/s, library %.0f frames/s, ratio %.2f\n", round + 1,
                    ofDriver.rate(), ofLibrary.rate(), ratios.back());
    }
    const auto [lowest, highest] = std::ranges::minmax(ratios);
    std::printf(
        "| card-sim | %d of %d whole; %.0f frames/s = %.2f x (%.2f to %.2f) | %d of %d; %.0f frames/s | %u x %u "
        "Mono8 |\n",
        wholeLibrary, frames * rounds, median(library), median(ratios), lowest, highest, wholeDriver, frames * rounds,
        median(driver), width, height);
    return wholeLibrary == frames * rounds && wholeDriver == frames * rounds ? 0 : 1;
}
