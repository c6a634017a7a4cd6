#include "platform/Driver.h"
#include "qxsdk/iqx.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "sim/compression/Compression.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using Frames = std::map<uint64_t, std::vector<uint8_t>>;

/// The frames of the camera with this key, by block id, with their size and chunk count folded in.
Frames grab(const char* cameraKey, size_t count)
{
    IQX_HANDLE handle = nullptr;
    Frames frames;
    EXPECT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, cameraKey), IQX_OK);
    EXPECT_EQ(IQX_Open(handle), IQX_OK) << cameraKey;
    EXPECT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    IQX_Frame frame;
    for (int attempt = 0; frames.size() < count && attempt < 20 && IQX_GetFrame(handle, &frame, 5000) == IQX_OK;
         ++attempt) {
        std::vector<uint8_t> bytes(frame.pData, frame.pData + frame.frameInfo.imageSize);
        bytes.push_back(static_cast<uint8_t>(frame.frameInfo.chunkCount));
        frames.emplace(frame.frameInfo.blockID, std::move(bytes));
        IQX_ReleaseFrame(handle, &frame);
    }
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
    return frames;
}

struct Roads {
    std::string direct;
    std::string behindCard;
};

Roads enumerate()
{
    Roads roads;
    IQX_DeviceList list{};
    eventually([&] {
        roads = {};
        if (IQX_EnumDevices(&list, IQX_INTERFACE_ALL) != IQX_OK)
            return false;
        for (uint32_t index = 0; index < list.count; ++index) {
            const IQX_DeviceInfo& device = list.pDevInfo[index];
            const std::string key = device.cameraKey;
            // A camera behind a card has a key of its own.
            (key.starts_with("CaptureCard_") ? roads.behindCard : roads.direct) = key;
        }
        return !roads.direct.empty() && !roads.behindCard.empty();
    });
    return roads;
}

/// A card on the bus for the length of one test. It leaves the bus with the test, as a card that is pulled out does:
/// the library keeps the card's connection after the cameras behind it have closed, and that connection must fail from
/// then on, as it would on a machine, rather than reach a card that the next test's card replaces in the same slot.
class PluggedCard {
public:
    explicit PluggedCard(Sim::Rig& rig)
        : m_card(std::make_shared<Sim::Card>(Sim::CardConfig{}, std::vector<Sim::Link*>{&rig.link()}))
    {
        Korva::Platform::installDriver(Korva::Platform::DriverFamily::gigeCard, Sim::makeCardDriver({m_card}));
    }
    ~PluggedCard()
    {
        m_card->setInReset(true);
        Korva::Platform::installDriver(Korva::Platform::DriverFamily::gigeCard, nullptr);
    }
    PluggedCard(const PluggedCard&) = delete;
    PluggedCard& operator=(const PluggedCard&) = delete;

    Sim::Card* operator->() const { return m_card.get(); }

private:
    std::shared_ptr<Sim::Card> m_card;
};

enum class Payload { plain, chunks, lossless };

class CardGrab : public testing::TestWithParam<Payload> {};

TEST_P(CardGrab, OneCameraGivesTheSameFramesDirectlyAndBehindTheCard)
{
    Sim::Rig rig;
    const bool lossless = GetParam() == Payload::lossless;
    Sim::Camera& camera = rig.addCamera({.extraNodes = lossless ? Sim::compressionNodes(false) : std::string(),
                                         .width = 160,
                                         .height = 120,
                                         .chunks = GetParam() == Payload::chunks});
    if (lossless) {
        camera.setFrameHook([](Sim::Frame& frame) {
            const Sim::Frame picture =
                Sim::compressibleFrame(frame.width, frame.height, frame.pixelFormat, frame.blockId);
            Sim::replaceImage(frame, Sim::encodeLossless(picture));
        });
    }
    const PluggedCard card(rig);
    if (lossless) {
        std::filesystem::create_directory("tables");
        Sim::writeDecodingTables("tables");
        setenv("QX_GENICAM_64", "tables/", 1);
    }

    const Roads roads = enumerate();
    ASSERT_FALSE(roads.behindCard.empty());
    const Frames direct = grab(roads.direct.c_str(), 4);
    const Frames behindCard = grab(roads.behindCard.c_str(), 4);
    size_t compared = 0;
    for (const auto& [blockId, bytes] : direct) {
        if (const auto same = behindCard.find(blockId); same != behindCard.end()) {
            EXPECT_EQ(same->second, bytes) << "block " << blockId;
            ++compared;
        }
        if (lossless) {
            Sim::Bytes original = Sim::compressibleFrame(160, 120, Sim::Pixel::Mono8, blockId).payload;
            original.push_back(0); // no chunks
            EXPECT_EQ(bytes, original) << "block " << blockId << " decoded";
        }
    }
    EXPECT_GE(compared, 2u);
}

INSTANTIATE_TEST_SUITE_P(Payloads, CardGrab, testing::Values(Payload::plain, Payload::chunks, Payload::lossless));

TEST(CardReset, LeavesACameraBehindTheCardToBeOpenedAgainAndGrabbed)
{
    Sim::Rig rig;
    rig.addCamera({.width = 64, .height = 32});
    const PluggedCard card(rig);
    const std::string key = enumerate().behindCard;
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(grab(key.c_str(), 2).size(), 2u);

    // The card's connection, made for the camera and kept after it, dies with the reset.
    card->setInReset(true);
    card->setInReset(false);
    IQX_HANDLE handle = nullptr;
    ASSERT_EQ(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), IQX_OK);
    EXPECT_EQ(IQX_Open(handle), IQX_OK) << "the camera cannot be opened after the card's reset";
    EXPECT_EQ(IQX_DestroyHandle(handle), IQX_OK);
    EXPECT_EQ(grab(key.c_str(), 2).size(), 2u);
}

} // namespace
