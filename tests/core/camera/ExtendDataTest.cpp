/*
 * Checks how data that arrives beside the image, chunks and event records, becomes readable as
 * features of the camera. Buffers are handed over through attach() or read part by part from a
 * PartedBuffer, and the result is looked up by feature name. The later tests turn to the map from
 * chunk id to features: what a connect's walk puts into it, and how beginChunkRebuild,
 * setChunkNodes and cancelChunkRebuild hold back or release a reader on another thread.
 */
#include "core/CameraFixture.h"
#include "core/LoggedLines.h"
#include "core/acquisition/FrameMetadataReader.h"
#include "core/camera/CameraImpl.h"
#include "qxsdk/infra/Error.h"
#include "support/LoggedLines.h"

#include <future>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

class ExtendDataTest : public CameraFixture {
protected:
    void attach(CInternalCamera::Impl::EExtendData kind, const Sim::Bytes& data)
    {
        camera->impl().attachExtendBuffer(kind, data.data(), data.size());
    }

    int64_t valueOf(const char* name)
    {
        // Remains if the read fails, and so cannot be taken for an expected value such as 77.
        int64_t value = -1;
        feature(name).getIntValue(value);
        return value;
    }
};

TEST_F(ExtendDataTest, ChunkValuesOutliveTheirPayloadButNotTheConnection)
{
    connect({.chunks = true});
    // A chunk's id and length follow its data: two words, 0 and 77, then the id and the length 8.
    // The payload is a temporary that is gone by the next line, so a pointer kept into it would
    // dangle.
    attach(CInternalCamera::Impl::extendChunkData,
           Sim::Writer().u32(0).u32(77).u32(Sim::ChunkId::FrameId).u32(8).take());
    EXPECT_EQ(valueOf("ChunkFrameID"), 77);

    ASSERT_TRUE(camera->disConnect() && open());
    EXPECT_FALSE(feature("ChunkFrameID").isAvailable());

    Infra::setLastError(0);
    // The length claims 4096 bytes, but none stand before it.
    attach(CInternalCamera::Impl::extendChunkData, Sim::Writer().u32(Sim::ChunkId::FrameId).u32(4096).take());
    EXPECT_EQ(Infra::getLastError(), 8);
}

/// A frame whose payload is described part by part.
class PartedBuffer : public KRGenTL::ITLFrameBuffer {
public:
    void destroy() override {}
    Infra::CVersion getVersion() override { return {"PartedBuffer", 0, 0, 1, "", __DATE__}; }
    bool getChunkCount(uint32_t& count) override
    {
        count = static_cast<uint32_t>(parts.size());
        return true;
    }
    bool getChunkDataByIndex(uint32_t index, KRGenTL::SPayloadPart& part) override
    {
        if (index >= parts.size())
            return false;
        part = parts[index];
        return true;
    }

    // The data pointers are borrowed, so the payload has to outlive the buffer's use.
    std::vector<KRGenTL::SPayloadPart> parts;
};

TEST_F(ExtendDataTest, EachChunkPartOfAFrameIsLookedUpOnItsOwn)
{
    connect({.chunks = true});
    Sim::Bytes payload = Sim::Writer().u32(0).u32(77).u32(Sim::ChunkId::FrameId).u32(8).take();
    constexpr uint32_t Unknown = 0xDEAD;
    PartedBuffer buffer;
    // A known part between two unknown ones shows that a failed lookup neither stops the reading
    // nor affects the next part.
    buffer.parts = {
        {.partType = KRGenTL::SPayloadPart::chunk, .chunkId = Unknown, .length = 0, .data = payload.data() + 8},
        {.partType = KRGenTL::SPayloadPart::chunk,
         .chunkId = Sim::ChunkId::FrameId,
         .length = 8,
         .data = payload.data()},
        {.partType = KRGenTL::SPayloadPart::chunk, .chunkId = Unknown, .length = 0, .data = payload.data() + 8}};

    FrameMetadata frame;
    const std::string log =
        logWhile(DUzEre::priorityInfo, [&] { frame = readFrameMetadata(buffer, camera, PayloadFormat{}); });
    // 57005 is 0xDEAD, logged once for each of the two unknown parts.
    EXPECT_EQ(said(loggedLines(log, "chunk")),
              std::vector<std::string>(2, "error get chunk node failed. chunk id[57005]"));
    std::map<uint32_t, std::vector<std::string>> chunks;
    for (const auto& [id, lines] : frame.chunkMap) {
        // The lookup in the loop's head makes an entry even for a chunk without lines, so the
        // unknown id is compared too.
        for (auto& texts = chunks[id]; const Infra::CString& line : lines)
            texts.emplace_back(line.c_str());
    }
    const decltype(chunks) expected{{Unknown, {}}, {Sim::ChunkId::FrameId, {"ChunkFrameID Value:77"}}};
    EXPECT_EQ(chunks, expected);
}

TEST_F(ExtendDataTest, AnEventRecordMayBeginWithZero)
{
    connect();
    // The first field, 20, is the size of the whole record: 2 + 2 + 4 * 4 bytes. The value is its
    // last word.
    attach(CInternalCamera::Impl::extendEventData,
           Sim::Writer().u16(20).u16(Sim::EventId::Test).u32(0).u32(0).u32(0).u32(1234).take());
    EXPECT_EQ(valueOf("EventTestValue"), 1234);
}

TEST_F(ExtendDataTest, AChunkListsEachFeatureOnceWhateverThePathsToIt)
{
    // A and 0A are one id, 0xA. Sum is reached from both registers and also through Circle, which
    // leads back to Sum, so the walk must notice where it has been. Left and Circle are not listed
    // as features and do not appear in the result.
    connect({.extraNodes = R"(
        <Port Name="PortA"><ChunkID>A</ChunkID></Port>
        <Port Name="PortB"><ChunkID>0A</ChunkID></Port>
        <IntReg Name="Left"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>PortA</pPort></IntReg>
        <IntReg Name="Right"><Address>4</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>PortB</pPort></IntReg>
        <IntSwissKnife Name="Sum">
          <pVariable Name="L">Left</pVariable><pVariable Name="R">Right</pVariable><pVariable Name="C">Circle</pVariable>
          <Formula>L + R + C</Formula>
        </IntSwissKnife>
        <Integer Name="Circle"><pValue>Sum</pValue></Integer>)",
             .extraFeatures = {"Right", "Sum"}});

    const CTransportLayer& port = *camera->impl().getTransportLayer();
    CTransportLayer::FeatureNames features;
    EXPECT_TRUE(port.getChunkNodes(0xA, features));
    EXPECT_EQ(features, (CTransportLayer::FeatureNames{"Right", "Sum"}));
    EXPECT_FALSE(port.getChunkNodes(0xB, features));
}

// A frame's chunks are looked up in a map that the connect's walk makes anew. Until the walk has ended, a lookup waits
// for it; a disconnect that comes first lets the lookups go on, with the map as it was.
TEST_F(ExtendDataTest, TheChunkMapIsInTheMakingFromTheConnectUntilItsWalkEndsOrTheRelease)
{
    // Many chunk ports that feed one long chain of nodes make a walk that outlasts the rest of the connect.
    constexpr int ports = 400;
    constexpr int links = 400;
    // Port 1 gets the id 0x1001 and port 400 gets 0x1190.
    constexpr uint32_t firstChunk = 0x1000;
    std::string nodes;
    std::string formula;
    for (int port = 1; port <= ports; ++port) {
        const std::string n = std::to_string(port);
        char chunkId[16];
        std::snprintf(chunkId, sizeof chunkId, "%X", firstChunk + port);
        nodes += "<Port Name=\"Part" + n + "\"><ChunkID>" + chunkId + "</ChunkID></Port>";
        nodes += "<IntReg Name=\"Word" + n +
                 "\"><Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode>"
                 "<pPort>Part" +
                 n + "</pPort></IntReg>";
    }
    nodes += "<IntSwissKnife Name=\"Link0\">";
    for (int port = 1; port <= ports; ++port) {
        const std::string n = std::to_string(port);
        nodes += "<pVariable Name=\"W" + n + "\">Word" + n + "</pVariable>";
        formula += (port > 1 ? "+W" : "W") + n;
    }
    nodes += "<Formula>" + formula + "</Formula></IntSwissKnife>";
    for (int link = 1; link <= links; ++link)
        nodes += "<Integer Name=\"Link" + std::to_string(link) + "\"><pValue>Link" + std::to_string(link - 1) +
                 "</pValue></Integer>";
    // Of the added nodes only the end of the chain is listed as a feature, so a chunk leads to it
    // through 400 links.
    connect({.extraNodes = nodes, .extraFeatures = {"Link" + std::to_string(links)}});

    const CTransportLayer& port = *camera->impl().getTransportLayer();
    CTransportLayer::FeatureNames features;
    EXPECT_TRUE(port.getChunkNodes(firstChunk + ports, features)) << "a lookup right after the connect saw no map";
    EXPECT_EQ(features, CTransportLayer::FeatureNames{"Link" + std::to_string(links)});

    // A walk that the release overtakes leaves the map in the making; the release lets its readers go.
    camera->impl().getTransportLayer()->beginChunkRebuild();
    ASSERT_TRUE(camera->disConnect());
    // On its own thread, since the lookup would block for good if the release did not end the
    // rebuild.
    auto lookup = std::async(std::launch::async, [&] {
        CTransportLayer::FeatureNames found;
        return port.getChunkNodes(firstChunk + ports, found);
    });
    const bool released = lookup.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Lets a stuck reader go, as get() below would otherwise never return.
    if (!released)
        camera->impl().getTransportLayer()->cancelChunkRebuild();
    EXPECT_TRUE(released) << "the release left the readers of the chunk map waiting";
    EXPECT_TRUE(lookup.get()) << "the map stays as it was";
}

} // namespace

namespace Korva::GenICam {
namespace {

TEST(ChunkMap, AReaderWaitsForAMapInTheMaking)
{
    using namespace std::chrono_literals;
    using Features = CTransportLayer::FeatureNames;
    CTransportLayer port({}, 4);
    port.setChunkNodes({{0xA, {"Old"}}});
    const auto read = [&] {
        return std::async(std::launch::async, [&] {
            Features features;
            port.getChunkNodes(0xA, features);
            return features;
        });
    };

    port.beginChunkRebuild();
    auto reader = read();
    // Still waiting after 100 ms: the reader does not fall back on Old.
    EXPECT_EQ(reader.wait_for(100ms), std::future_status::timeout);
    port.setChunkNodes({{0xA, {"New"}}});
    EXPECT_EQ(reader.get(), Features{"New"});

    port.beginChunkRebuild();
    reader = read();
    EXPECT_EQ(reader.wait_for(100ms), std::future_status::timeout);
    // A cancelled rebuild leaves the map from before it, which by now is New.
    port.cancelChunkRebuild();
    EXPECT_EQ(reader.get(), Features{"New"});
}

} // namespace
} // namespace Korva::GenICam
