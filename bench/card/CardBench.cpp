// Frames of a camera on a capture card, each made by a software trigger: through the library
// (IQX_ExecuteCommandFeature "TriggerSoftware", IQX_GetFrame, IQX_ReleaseFrame), and through the simulated card
// driver's own loop. Both take the same frames of the same card in the same process, one round of each at a time; the
// figure is frames a second, and the ratio is the library's over the driver's. Two rows:
//
// - card-sim, the CameraLink card's first port: the driver's loop sends the card's trigger, get-buffer and
//   queue-buffer requests. Both include the card's own work, which paints every pixel.
// - gige-card-sim, the GigE Vision camera behind the GigE card's first port: the driver's loop writes the camera's
//   trigger register by GVCP through the driver and takes its acknowledge, then sends the get-buffer and queue-buffer
//   requests. Both include the camera's painting and sending, and the card's reassembly of the packets into its
//   buffers.
//
//     CardBench [frames per round] [rounds] [row...]
//
// The start of a name selects rows; without one, both run.

#include "platform/Driver.h"
#include "qxsdk/driver/pcie_gige.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "sim/clcard/ClCard.h"
#include "transport/gigecard/camera/CardCamStream.h"
#include "transport/gigecard/driver/CardCodes.h"
#include "transport/gigecard/driver/OpenParam.h"

#include "Rounds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Korva::GenICam::ICamera;
using Korva::Platform::DriverFamily;
namespace GigECard = Korva::KRGenTL::GigECard;

constexpr uint32_t width = 1024;
constexpr uint32_t height = 512;
constexpr uint32_t bufferCount = 8;

struct Round {
    int whole = 0;
    double seconds = 0;
    double rate() const { return whole / seconds; }
};

/// Times a round of frames; `take` makes one and says whether it was whole, and false from it ends the round.
template <class Take>
Round timeRound(int frames, Take take)
{
    Round round;
    const auto start = Clock::now();
    for (int count = 0; count < frames; ++count) {
        bool whole = false;
        if (!take(whole))
            break;
        round.whole += whole;
    }
    round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return round;
}

/// Through the library, with its default buffers, while the driver is installed for the family. `find` gives the
/// camera's key.
class Library {
public:
    Library(DriverFamily family, std::shared_ptr<Korva::Platform::Driver> driver,
            const std::function<std::string()>& find)
        : m_family(family)
    {
        Korva::Platform::installDriver(family, std::move(driver));
        const std::string key = find();
        if (key.empty() || IQX_CreateHandle(&m_handle, IQX_BY_CAMERA_KEY, key.c_str()) != IQX_OK ||
            IQX_Open(m_handle) != IQX_OK || IQX_StartGrabbing(m_handle) != IQX_OK) {
            std::fprintf(stderr, "the card's camera did not open through the library\n");
            std::exit(2);
        }
    }
    ~Library()
    {
        IQX_StopGrabbing(m_handle);
        IQX_DestroyHandle(m_handle);
        Korva::Platform::installDriver(m_family, nullptr);
    }

    Round run(int frames)
    {
        return timeRound(frames, [this](bool& whole) {
            IQX_Frame frame{};
            if (IQX_ExecuteCommandFeature(m_handle, "TriggerSoftware") != IQX_OK ||
                IQX_GetFrame(m_handle, &frame, 5000) != IQX_OK)
                return false;
            whole = frame.frameInfo.imageSize == width * height;
            IQX_ReleaseFrame(m_handle, &frame);
            return true;
        });
    }

private:
    const DriverFamily m_family;
    IQX_HANDLE m_handle = nullptr;
};

/// A device of a simulated driver, called as its client would.
class DriverCalls {
public:
    explicit DriverCalls(std::unique_ptr<Korva::Platform::Device> device) : m_device(std::move(device)) {}

    bool call(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out = {})
    {
        return m_device->request(code, in, out, 5000ms) == Korva::Platform::RequestResult::done;
    }

    template <class T>
    static std::span<const uint8_t> bytesOf(const T& value)
    {
        return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
    }

private:
    std::unique_ptr<Korva::Platform::Device> m_device;
};

// The CameraLink card.

std::shared_ptr<Sim::ClCard> makeClCard()
{
    Sim::ClCardConfig config;
    for (auto& camera : config.cameras) {
        camera.width = width;
        camera.height = height;
    }
    return std::make_shared<Sim::ClCard>(config);
}

std::string firstClCardPort()
{
    Korva::GenICam::CSystem::CameraList cameras;
    Korva::GenICam::CSystem::getInstance().discoveryByAnyInterfaceType(cameras, 1 << ICamera::typeCLCaptureCard);
    return cameras.empty() ? std::string() : cameras[0]->getKey();
}

/// The CameraLink card driver's own loop: trigger, take the filled buffer, give it back.
class ClCardLoop {
public:
    explicit ClCardLoop(Sim::ClCard& card) : m_driver(card.open())
    {
        const uint32_t port = 0;
        std::vector<uint8_t> block(64);
        const uint32_t size = width * height;
        std::memcpy(block.data() + 24, &size, 4);
        std::memcpy(block.data() + 28, &bufferCount, 4);
        if (!m_driver.call(Open, DriverCalls::bytesOf(port)) || !m_driver.call(StartStream, block)) {
            std::fprintf(stderr, "the card did not start through its driver\n");
            std::exit(2);
        }
    }
    ~ClCardLoop() { m_driver.call(StopStream, {}); }

    Round run(int frames)
    {
        const int32_t trigger = 1;
        return timeRound(frames, [&](bool& whole) {
            uint64_t address = 0;
            if (!m_driver.call(SoftTrigger, DriverCalls::bytesOf(trigger)) ||
                !m_driver.call(GetBuffer, {}, {reinterpret_cast<uint8_t*>(&address), 8}))
                return false;
            const auto* header = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
            uint32_t frameWidth = 0, frameHeight = 0;
            std::memcpy(&frameWidth, header + HeaderWidth, 4);
            std::memcpy(&frameHeight, header + HeaderHeight, 4);
            whole = frameWidth == width && frameHeight == height;
            m_driver.call(QueueBuffer, DriverCalls::bytesOf(address));
            return true;
        });
    }

private:
    // The driver's control codes and the layout of its frame header, as the card's driver documents them.
    static constexpr uint32_t Open = 0x222028, StartStream = 0x222018, StopStream = 0x22201C, SoftTrigger = 0x222020,
                              GetBuffer = 0x222010, QueueBuffer = 0x222014;
    static constexpr size_t HeaderWidth = 24, HeaderHeight = 28;

    DriverCalls m_driver;
};

// The GigE card, with a camera behind its one port.

/// The stream packets, with their IP and UDP headers, that the library settles on for this card and link: payloads of
/// 8192 bytes, since the card takes whole blocks of 512. The driver's loop sets the same.
constexpr uint32_t cardPacketSize = 8228;

struct GigECardRig {
    GigECardRig()
        : camera(
              rig.addCamera(rig.addLink({.mtu = 9000}),
                            {.width = width, .height = height, .frameRate = 0, .bitsPerSecond = 0, .triggered = true})),
          card(std::make_shared<Sim::Card>(Sim::CardConfig{.maxPacketSize = cardPacketSize},
                                           std::vector<Sim::Link*>{&rig.link()}))
    {}

    Sim::Rig rig;
    Sim::Camera& camera;
    std::shared_ptr<Sim::Card> card;
};

/// The camera as the card sees it: its key is one of its own, beside that of the same camera on the link.
std::string cameraBehindCard()
{
    IQX_DeviceList list{};
    if (IQX_EnumDevices(&list, IQX_INTERFACE_GIGE) != IQX_OK)
        return {};
    for (const IQX_DeviceInfo& device : std::span(list.pDevInfo, list.count)) {
        if (std::string_view(device.cameraKey).starts_with("CaptureCard_"))
            return device.cameraKey;
    }
    return {};
}

/// The GigE card driver's own loop: it takes control of the camera and opens its stream channel towards the card's
/// port, by GVCP through the driver, starts the stream on the driver with as many buffers as the library has, and
/// then for each frame writes the trigger register, takes the acknowledge, takes the filled buffer and gives it back.
class GigECardLoop {
public:
    explicit GigECardLoop(GigECardRig& rig)
        : m_driver(rig.card->open()), m_block(GigECard::buffersOffset + bufferCount * GigECard::bufferAreaSize)
    {
        SGigECardOpenParam open = Korva::KRGenTL::cardOpenParam(PCIE_GIGE_OPEN_CAMERA, rig.card->path(), 0);
        open.cameraAddress = Sim::ipv4(rig.camera.address());
        open.cameraPort = Sim::ControlPort;
        const uint32_t cardAddress = Sim::ipv4(rig.rig.link().hostAddress());
        auto& header = *reinterpret_cast<GigECard::StreamBlockHeader*>(m_block.data());
        header = {.self = reinterpret_cast<uintptr_t>(m_block.data()),
                  .blockSize = static_cast<uint32_t>(m_block.size()),
                  .frameSize = width * height,
                  .bufferCount = bufferCount,
                  .bufferSize = width * height + GigECard::bufferHeadroom,
                  .packetSize = cardPacketSize};
        if (!m_driver.call(GigECard::Code::Open, DriverCalls::bytesOf(open)) ||
            !writeRegister(Sim::Reg::Privilege, Sim::Bit::ControlAccess) ||
            !writeRegister(Sim::Reg::StreamPacketSize, Sim::Bit::DoNotFragment | cardPacketSize) ||
            !writeRegister(Sim::Reg::StreamAddress, cardAddress) ||
            !writeRegister(Sim::Reg::StreamPort, cardStreamPort) ||
            !m_driver.call(GigECard::Code::StartStream, m_block) || !writeRegister(Sim::Reg::AcquisitionStart, 1)) {
            std::fprintf(stderr, "the camera behind the card did not start through the card's driver\n");
            std::exit(2);
        }
    }
    ~GigECardLoop()
    {
        writeRegister(Sim::Reg::AcquisitionStop, 1);
        m_driver.call(GigECard::Code::StopStream, {});
        writeRegister(Sim::Reg::Privilege, 0);
    }

    Round run(int frames)
    {
        return timeRound(frames, [this](bool& whole) {
            GigECard::BufferInfo buffer{};
            if (!writeRegister(Sim::Reg::TriggerSoftware, 1) ||
                !m_driver.call(GigECard::Code::GetBuffer, {}, {reinterpret_cast<uint8_t*>(&buffer), sizeof buffer}))
                return false;
            Korva::KRGenTL::CardBufferRecord record{};
            std::memcpy(&record, reinterpret_cast<const void*>(static_cast<uintptr_t>(buffer.address)), sizeof record);
            whole = record.frameFlag == 0 && record.payloadLength == width * height;
            m_driver.call(GigECard::Code::QueueBuffer, DriverCalls::bytesOf(buffer));
            return true;
        });
    }

private:
    /// Where the card takes a camera's stream packets.
    static constexpr uint16_t cardStreamPort = 0xBCDE;

    /// A GVCP register write, and its acknowledge.
    bool writeRegister(uint32_t address, uint32_t value)
    {
        const uint16_t id = ++m_requestId;
        const Sim::Bytes command = Sim::Writer()
                                       .u8(Sim::CommandKey)
                                       .u8(Sim::Flag::Acknowledge)
                                       .u16(Sim::Code::WriteRegister)
                                       .u16(8)
                                       .u16(id)
                                       .u32(address)
                                       .u32(value)
                                       .take();
        if (!m_driver.call(GigECard::Code::WriteCamera, command))
            return false;
        // Acknowledges of earlier commands that came too late are passed over.
        for (std::array<uint8_t, 576> answer{}; m_driver.call(GigECard::Code::ReadCamera, {}, answer);) {
            if (Sim::get16(answer, 2) == Sim::Code::WriteRegister + 1 && Sim::get16(answer, 6) == id)
                return Sim::get16(answer, 0) == Sim::Status::Success;
        }
        return false;
    }

    DriverCalls m_driver;
    std::vector<uint8_t> m_block;
    uint16_t m_requestId = 0;
};

/// One row: the driver's loop and the library take turns, a round each. Prints each round, then the row; true if
/// every frame was whole.
bool compare(const char* name, const Rounds& rounds, const std::function<Round()>& ofDriver,
             const std::function<Round()>& ofLibrary, const std::string& frames)
{
    std::vector<double> library, driver, ratios;
    int wholeLibrary = 0, wholeDriver = 0;
    for (int round = 0; round < rounds.count; ++round) {
        const Round byDriver = ofDriver();
        const Round byLibrary = ofLibrary();
        wholeDriver += byDriver.whole;
        wholeLibrary += byLibrary.whole;
        driver.push_back(byDriver.rate());
        library.push_back(byLibrary.rate());
        ratios.push_back(byLibrary.rate() / byDriver.rate());
        std::printf("%s round %d: driver's loop %.0f frames/s, library %.0f frames/s, ratio %.2f\n", name, round + 1,
                    byDriver.rate(), byLibrary.rate(), ratios.back());
    }
    const int all = rounds.frames * rounds.count;
    const auto [lowest, highest] = std::ranges::minmax(ratios);
    std::printf("| %s | %d of %d whole; %.0f frames/s = %.2f x (%.2f to %.2f) | %d of %d; %.0f frames/s | %s |\n", name,
                wholeLibrary, all, median(library), median(ratios), lowest, highest, wholeDriver, all, median(driver),
                frames.c_str());
    std::fflush(stdout);
    return wholeLibrary == all && wholeDriver == all;
}

bool clCardRow(const Rounds& rounds)
{
    const auto card = makeClCard();
    return compare(
        "card-sim", rounds, [&] { return ClCardLoop(*card).run(rounds.frames); },
        [&] {
            return Library(DriverFamily::clCard, Sim::makeClCardDriver({card}), firstClCardPort).run(rounds.frames);
        },
        std::to_string(width) + " x " + std::to_string(height) + " Mono8");
}

bool gigeCardRow(const Rounds& rounds)
{
    GigECardRig rig;
    bool sameSize = true;
    const bool whole = compare(
        "gige-card-sim", rounds, [&] { return GigECardLoop(rig).run(rounds.frames); },
        [&] {
            const Round round =
                Library(DriverFamily::gigeCard, Sim::makeCardDriver({rig.card}), cameraBehindCard).run(rounds.frames);
            sameSize = sameSize && (rig.camera.peek(Sim::Reg::StreamPacketSize) & 0xFFFF) == cardPacketSize;
            return round;
        },
        std::to_string(width) + " x " + std::to_string(height) + " Mono8, packets of " +
            std::to_string(cardPacketSize));
    if (!sameSize)
        std::printf("the library streamed with another packet size than %u\n", cardPacketSize);
    return whole && sameSize;
}

struct Row {
    const char* name;
    bool (*measure)(const Rounds&);
};

constexpr Row rows[] = {{"card-sim", clCardRow}, {"gige-card-sim", gigeCardRow}};

} // namespace

int main(int argc, char** argv)
{
    // Numbers are the frames of a round and the rounds; any other argument selects rows by the start of their names.
    std::vector<char*> numbers{argv[0]};
    std::vector<Row> chosen;
    for (char* argument : std::span(argv + 1, argv + argc)) {
        if (std::isdigit(static_cast<unsigned char>(argument[0])) != 0) {
            numbers.push_back(argument);
            continue;
        }
        const size_t before = chosen.size();
        std::ranges::copy_if(rows, std::back_inserter(chosen),
                             [&](const Row& row) { return std::string_view(row.name).starts_with(argument); });
        if (chosen.size() == before) {
            std::fprintf(stderr,
                         "CardBench: no row's name starts with \"%s\"\n"
                         "usage: CardBench [frames per round] [rounds] [card-sim|gige-card-sim]...\n",
                         argument);
            return 2;
        }
    }
    if (chosen.empty())
        chosen.assign(std::begin(rows), std::end(rows));
    // Before the library's first socket, which could take a port of the card's otherwise.
    Sim::reserveCardPorts();
    const Rounds rounds(static_cast<int>(numbers.size()), numbers.data(), 2000);
    bool whole = true;
    for (const Row& row : chosen)
        whole = row.measure(rounds) && whole;
    return whole ? 0 : 1;
}
