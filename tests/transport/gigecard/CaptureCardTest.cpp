/*
 * Runs the capture card's transport classes and its control protocol against a simulated card with
 * four ports. The fixture installs a driver that leads to the card and registers the factories.
 * Tests then reach the card in one of two ways: through the component factory, from interface to
 * port records to device, or through a protocol object connected straight to a port. Faults are
 * armed on the card just before the call that is to meet them. The driver slot and the tools'
 * singleton outlive a test, so what is put into them has to be taken out again.
 */
#include "core/LoggedLines.h"
#include "platform/Driver.h"
#include "qxsdk/component/Component.h"
#include "sim/Rig.h"
#include "sim/card/Card.h"
#include "transport/contract/TLDevice.h"
#include "transport/contract/TLInterface.h"
#include "transport/gigecard/card/BoardProtocol.h"
#include "transport/gigecard/card/CardSystem.h"
#include "transport/gigecard/card/CardTools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace Korva::KRGenTL {
namespace {

const Component::ClassID captureCard("GigECaptureCardVision");

/// A simulated card of four ports, each with a link of its own.
struct CaptureCard : testing::Test {
    CaptureCard()
    {
        // The order of the links is the order of the ports: the link added first belongs to port
        // 0.
        for (int port = 0; port < 4; ++port)
            links.push_back(&rig.addLink());
        card = std::make_shared<Sim::Card>(Sim::CardConfig{}, links);
        Platform::installDriver(Platform::DriverFamily::gigeCard, Sim::makeCardDriver({card}));
        registerGigECaptureCardFactories();
    }
    // The driver slot outlives the fixture and would otherwise keep the simulated card for the
    // next test.
    ~CaptureCard() override { Platform::installDriver(Platform::DriverFamily::gigeCard, nullptr); }

    TLInterfacePtr cardInterface() const
    {
        return Component::getComponentInstance<ITLInterface>(
            CTLInfo{{"Device ID", card->path()}, {"PcieInfo", "4&1a2b&0&0008"}}, captureCard, "");
    }

    std::vector<CTLInfo> ports() const
    {
        const TLInterfacePtr interface = cardInterface();
        EXPECT_TRUE(interface->discoveryDeviceList());
        std::vector<CTLInfo> devices;
        interface->getDeviceList(devices);
        return devices;
    }

    // Runs a discovery of its own and makes the device from the record at the index. An index
    // without a record throws std::out_of_range.
    TLDevicePtr port(size_t index) const
    {
        const std::vector<CTLInfo> found = ports();
        return Component::getComponentInstance<ITLDevice>(found.at(index), cardInterface(), captureCard, "");
    }

    // Declared first so that it is destroyed last: links holds plain pointers that the rig gave
    // out, and the card was built on them.
    Sim::Rig rig;
    std::vector<Sim::Link*> links;
    std::shared_ptr<Sim::Card> card;
};

TEST_F(CaptureCard, ListsOnePortRecordForEachPortOfTheCard)
{
    const std::vector<CTLInfo> found = ports();
    ASSERT_EQ(found.size(), 4u);
    for (size_t index = 0; index < found.size(); ++index) {
        EXPECT_EQ(found[index].value("board mode"), "3");
        EXPECT_EQ(found[index].value("Port_STR"), "Port" + std::to_string(index));
        EXPECT_EQ(found[index].value("Serial Number"), "CARD0001");
        EXPECT_EQ(found[index].value("User Defined Name"), "card" + std::to_string(index));
        EXPECT_EQ(found[index].value("PcieInfo"), "4&1a2b&0&0008");
    }
}

TEST_F(CaptureCard, InUseListsThePortsOfTheLastDiscoveryThatReadThemAndNotWhatAFailedOneLeft)
{
    ASSERT_EQ(ports().size(), 4u);
    card->setInReset(true);
    // The discovery itself still reports success, which ports() checks, while a card in reset
    // yields no records.
    EXPECT_TRUE(ports().empty());
    card->setInReset(false);
    // A port that the first discovery found is opened after the failed one.
    GigECaptureCardTools::getInstance().insert(card->path() + "0", {});
    EXPECT_EQ(ports().size(), 4u);
    // The tools are a singleton, so an entry left here would be seen by later tests.
    GigECaptureCardTools::getInstance().erase(card->path() + "0");
}

TEST_F(CaptureCard, ReadsLongRangesInPiecesOfFiveHundredBytes)
{
    GigECaptureCardProtocol protocol;
    ASSERT_TRUE(protocol.connectDevice(card->path(), 1));
    // Called for its effect: the sizes recorded while connecting are dropped, so that the next
    // call lists the pieces of the one range.
    card->boardReadSizes();
    // 1200 bytes are read as 500 + 500 + 200, the last piece taking what is left.
    std::vector<uint8_t> range(1200);
    ASSERT_EQ(protocol.readRegister(0x100000, range), 0);
    EXPECT_EQ(card->boardReadSizes(), (std::vector<uint16_t>{500, 500, 200}));
    EXPECT_EQ(std::string(range.begin(), range.begin() + 5), "<?xml");
}

/// Waits a tenth of a second for each answer.
GenCp::Parameters quickly()
{
    GenCp::Parameters quick = GigECaptureCardProtocol::boardParameters();
    // The other board parameters stay as they are. The 100 also turns up in a log line that the
    // fault test looks for.
    quick.read.timeout = quick.write.timeout = std::chrono::milliseconds(100);
    return quick;
}

TEST_F(CaptureCard, SurvivesPendingCorruptShortAndOversizedAnswers)
{
    GigECaptureCardProtocol protocol(quickly());
    ASSERT_TRUE(protocol.connectDevice(card->path(), 0));
    std::array<uint8_t, 64> text{};
    const auto read = [&] {
        // Overwrites the text of the read before, so that a failed read cannot pass with old
        // bytes.
        text.fill(0xEE);
        return protocol.readRegister(0x0144, text);
    };
    const std::string log = logWhile(700, [&] {
        card->faults().pendingAcks = 2;
        EXPECT_EQ(read(), 0) << "pending acknowledges lengthen the wait";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), "CARD0001");
        card->faults().pendingAcks = 0;
        card->faults().corruptAnswers = 1;
        EXPECT_NE(read(), 0) << "a corrupt answer is not taken";
        card->faults().oversizedAnswers = 1;
        EXPECT_NE(read(), 0) << "an answer that claims more than it holds is refused";
        card->faults().shortAnswers = 1;
        EXPECT_NE(read(), 0) << "an answer with less data than asked for is refused";
        // Silence for three answers is enough to use up the tries of one read.
        card->faults().silentAnswers = 3;
        EXPECT_NE(read(), 0);
        // Clears what is left of the faults, since the read after the log check has to succeed on
        // the same connection.
        card->faults() = {};
    });
    // In the card's own words.
    for (const char* line : {"] receive panding timeout  ", "] invalid packet recv CCD 0x",
                             "] readMemory(0x144) answer failed! Retry (1) times.\n",
                             "] PCIE_GIGE_readRegister address(0x144) size 64 Timeout 100 error\n",
                             "] read register address=[0x144] failed! result=["})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), "CARD0001");
}

TEST_F(CaptureCard, ForcesNothingOntoAPortWhoseSettingsCannotBeRead)
{
    GigECaptureCardProtocol protocol(quickly());
    ASSERT_TRUE(protocol.connectDevice(card->path(), 0));
    uint32_t before = 0, after = 0, mask = 0, gateway = 0;
    ASSERT_TRUE(protocol.getDeviceNetInfo(before, mask, gateway));

    // Silent long enough for the read of the current settings to fail, after which the call must
    // stop before it writes.
    card->faults().silentAnswers = 3;
    uint32_t cardIp = 0, gvcp = 0, gvsp = 0;
    EXPECT_FALSE(protocol.syncCaptureCardNetInfo(ntohl(inet_addr("192.168.10.2")), cardIp, gvcp, gvsp));
    // Armed anew, so that this call meets silence whatever the one before has used up.
    card->faults().silentAnswers = 3;
    EXPECT_FALSE(protocol.getDeviceNetInfo(after, mask, gateway));
    card->faults() = {};
    // With the faults cleared the port tells its address again, which has to be the one from
    // before the failed call.
    ASSERT_TRUE(protocol.getDeviceNetInfo(after, mask, gateway));
    EXPECT_EQ(after, before);
}

TEST_F(CaptureCard, APortHandsOverTheCardsDescriptionAndRefusesOverlongRegisters)
{
    const TLDevicePtr device = port(2);
    ASSERT_TRUE(device->connect(accessPermissionControl));
    uint8_t* data = nullptr;
    uint32_t length = 0;
    Infra::CString name;
    ASSERT_TRUE(device->downLoadXML(data, length, name));
    EXPECT_STREQ(name.c_str(), "SchemaVersion.1.1@10GigEBoard@XMLVersion.1.2.3.xml");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 5), "<?xml");

    uint64_t value = 0;
    // The value is eight bytes wide, so nine is the first length that would run past it.
    uint32_t eight = 8, nine = 9;
    EXPECT_TRUE(device->getRegister(0xD4000918, &value, eight, true));
    // On a little-endian host the eighth byte read is the top byte of the value.
    EXPECT_EQ(value >> 56, 3u) << "the MAC of port 2 ends in 3";
    EXPECT_FALSE(device->getRegister(0xD4000918, &value, nine, true));
    EXPECT_TRUE(device->disConnect());
    EXPECT_FALSE(device->getRegister(0xD4000918, &value, eight, true));
}

TEST_F(CaptureCard, GivesAPortAnAddressInItsCamerasNetworkAndKeepsAGivenOne)
{
    const TLDevicePtr device = port(0);
    ASSERT_TRUE(device->connect(accessPermissionControl));
    uint32_t camera = ntohl(inet_addr("192.168.10.2")), cardIp = 0, gvcp = 0, gvsp = 0;
    ASSERT_TRUE(device->syncCaptureCardNetInfo(camera, cardIp, gvcp, gvsp));
    EXPECT_EQ(cardIp >> 8, camera >> 8);
    EXPECT_NE(cardIp, camera);
    EXPECT_EQ(gvcp, 0xABCDu);
    EXPECT_EQ(gvsp, 0xBCDEu);
    uint32_t ip = 0, mask = 0, gateway = 0;
    // The address handed back must also be the one that the port itself reports.
    ASSERT_TRUE(device->getDeviceNetInfo(ip, mask, gateway));
    EXPECT_EQ(ip, cardIp);

    CTLInfo info;
    device->getInformation(info);
    EXPECT_EQ(info.value("IP Address"), "192.168.10.2");
    ASSERT_TRUE(device->syncCaptureCardNetInfo(camera, cardIp, gvcp, gvsp));
    device->getInformation(info);
    EXPECT_EQ(std::ranges::count(info.entries(), CTLInfo::Entry{"IP Address", "192.168.10.2"}), 1)
        << "the key is updated, not appended";

    // The card address goes in and comes back through the same argument: here one too high by 1
    // goes in, and the address that the port holds comes back.
    uint32_t kept = cardIp + 1;
    ASSERT_TRUE(device->syncCaptureCardNetInfo(camera, kept, gvcp, gvsp));
    EXPECT_EQ(kept, cardIp) << "a card address given is that of the card";
}

} // namespace
} // namespace Korva::KRGenTL
