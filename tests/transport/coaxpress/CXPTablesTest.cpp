/*
 * Exercises the bookkeeping of the CoaXPress transport without the SDK library: port keys, the
 * proxy's tables of handles and held ports, the map of connected devices, and the rings and frame
 * buffers of the streams. Handles are addresses of local variables, since the tables care only
 * about their identity. The proxy is a singleton whose entries outlast a test, so tests use
 * interface names of their own or remove what they added. QX_GENICAM_64 is cleared before the
 * proxy is fetched, so that no library is loaded.
 */
#include "transport/coaxpress/CXPCameraProtocol.h"
#include "transport/coaxpress/CXPCameraStream.h"
#include "transport/coaxpress/CXPCardStream.h"
#include "transport/coaxpress/CXPConnected.h"
#include "transport/coaxpress/CXPFrameBuffers.h"
#include "transport/coaxpress/CXPPort.h"
#include "transport/coaxpress/CXPProxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Korva::KRGenTL;

TEST(CXPKey, NamesOnlyThePortsThatACardHas)
{
    // A key is an interface id, a '#' and a port from 0 to 4. Port 5, a negative port and a
    // missing port are all refused.
    const struct {
        const char* key;
        bool valid;
        const char* interfaceId;
        int port;
    } cases[] = {
        {"Card#0", true, "Card", 0}, {"Card#4", true, "Card", 4}, {"Card#5", false, "", 0},
        {"Card#-1", false, "", 0},   {"Card", false, "", 0},
    };
    for (const auto& entry : cases) {
        const auto key = splitCXPKey(entry.key);
        ASSERT_EQ(key.has_value(), entry.valid) << entry.key;
        if (key) {
            EXPECT_EQ(key->interfaceId, entry.interfaceId);
            EXPECT_EQ(key->port, entry.port);
        }
    }
    // A position such as "Card#device2" becomes the key "Card#2"; a port beyond 4 or any other
    // word before the number gives no key.
    EXPECT_EQ(CXPCameraProtocol::keyOfPosition("Card#device2"), "Card#2");
    EXPECT_EQ(CXPCameraProtocol::keyOfPosition("Card#device7"), std::nullopt);
    EXPECT_EQ(CXPCameraProtocol::keyOfPosition("Card#dev2"), std::nullopt);
}

TEST(CXPProxy, WithoutALibraryHasNoSystemAndItsTablesStillWork)
{
    ::unsetenv("QX_GENICAM_64");
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    EXPECT_EQ(proxy.getGenTL(), nullptr);
    EXPECT_FALSE(proxy.isLoaded());
    // Missing extensions fail where they are called, without a call into nothing.
    void* handle = nullptr;
    // The two errors differ: an extension that the library lacks is not implemented, while a
    // standard entry reports that nothing was initialized.
    EXPECT_EQ(proxy.qw_sim_register_handle(nullptr, &handle), GenTL::GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(proxy.TLOpen(&handle), GenTL::GC_ERR_NOT_INITIALIZED);

    int a = 0, b = 0;
    // A null handle must not be stored, or a lookup would find the key and hand out nothing; an
    // empty key must not serve lookups of other names.
    proxy.addHandle("Card#0", nullptr);
    proxy.addHandle("", &a);
    EXPECT_EQ(proxy.getHandle("Card#0"), nullptr);
    proxy.addHandle("Card#0", &a);
    EXPECT_EQ(proxy.getHandle("Card#3"), &a) << "any port of the interface";
    EXPECT_EQ(proxy.getHandle("Other#0"), nullptr);
    // Removal goes by the handle's value, so it does not matter under which key the interface was
    // added.
    proxy.resetHandle(&a);
    EXPECT_EQ(proxy.getHandle("Card#0"), nullptr);
    EXPECT_FALSE(proxy.hasHandle(&a));
    // Port 4 is a valid key, but a lookup by interface searches ports 0 to 3, so a handle known
    // only under port 4 is not found.
    proxy.addHandle("Card#4", &b);
    EXPECT_EQ(proxy.getHandle("Card#0"), nullptr) << "port 4 is not looked up";

    EXPECT_FALSE(proxy.setDevHandleInfo(nullptr, {}));
    // CXPPortCount is one past the last port and is refused, while port 4 is accepted. Setting one
    // port's handles also creates the interface's record when there is none yet.
    EXPECT_FALSE(proxy.setPortHandles(&a, CXPPortCount, {}));
    EXPECT_TRUE(proxy.setPortHandles(&a, 4, {.hDev = &b}));
    ASSERT_TRUE(proxy.getDevHandleInfo(&a));
    EXPECT_EQ(proxy.getDevHandleInfo(&a)->ports[4].hDev, &b);
    proxy.deleteDevHandleInfo(&a);
    EXPECT_FALSE(proxy.getDevHandleInfo(&a));

    // A key that was never set counts as not lost.
    EXPECT_FALSE(proxy.getDevLostControl("Card#1"));
    proxy.setDevLostControl("Card#1", true);
    EXPECT_TRUE(proxy.getDevLostControl("Card#1"));
}

TEST(CXPPort, AnInterfaceThatTheOtherHolderClosedIsNeitherClosedAgainNorKept)
{
    ::unsetenv("QX_GENICAM_64");
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    int closed = 0, refused = 0;
    // A search and the card's last port that let go at once: the second finds the interface closed.
    EXPECT_TRUE(CXPPort::closeInterface(&closed, "Lone#1"));
    EXPECT_EQ(proxy.getHandle("Lone#1"), nullptr) << "a closed interface would be given to the next open";
    // Without a library every close is refused: the interface stays open, and is kept for the next open.
    proxy.enterOpenInterface(&refused);
    // This interface was entered as open, so a close is really tried. The refusal is reported as
    // false, and the handle stays under its key.
    EXPECT_FALSE(CXPPort::closeInterface(&refused, "Kept#1"));
    EXPECT_EQ(proxy.getHandle("Kept#1"), &refused);
    // True means that it was still listed as open. Both tables are cleared here, because the
    // address of a local must not stay in the singleton.
    EXPECT_TRUE(proxy.leaveOpenInterface(&refused));
    proxy.deleteIFHandle("Kept#1");
}
TEST(CXPProxy, AForgottenInterfaceIsHeldByNoKeyAndLosesTheCardPortsHeldThroughIt)
{
    ::unsetenv("QX_GENICAM_64");
    CXPCaptureCardProxy& proxy = CXPCaptureCardProxy::getInstance();
    int gone = 0, other = 0, device = 0;
    // Two keys lead to the same interface, so forgetting it has to remove every key and not just
    // the first one found.
    proxy.addHandle("Gone#0", &gone);
    proxy.addHandle("Gone#1", &gone);
    proxy.addHandle("Other#0", &other);
    proxy.enterOpenInterface(&gone);
    proxy.setPortHandles(&gone, 1, {.hDev = &device});
    proxy.addInterfaceID("Gone");
    // A lost mark is a shared flag: the proxy sets it, and whoever holds the other reference reads
    // it there.
    const LostMark lost = makeLostMark();
    const LostMark kept = makeLostMark();
    proxy.setCardHoldsPort("Gone#1", true, lost);
    proxy.setCardHoldsPort("Other#0", true, kept);
    // Checked beforehand, as otherwise the same check after the interface is forgotten would prove
    // nothing.
    EXPECT_TRUE(proxy.heldInterfaceIds().contains("Gone"));

    // This one call has to clear the keys, the open entry, the port handles, the interface id and
    // the held ports, and set the marks of those ports.
    proxy.forgetInterface(&gone);
    EXPECT_EQ(proxy.getHandle("Gone#1"), nullptr);
    EXPECT_FALSE(proxy.hasHandle(&gone));
    EXPECT_FALSE(proxy.getDevHandleInfo(&gone)) << "its handles would be taken for those of the next interface";
    EXPECT_FALSE(proxy.leaveOpenInterface(&gone)) << "a forgotten interface is not closed";
    EXPECT_FALSE(proxy.hasInterfaceID("Gone"));
    EXPECT_TRUE(*lost);
    EXPECT_FALSE(proxy.cardHoldsPort("Gone#1"));
    EXPECT_FALSE(proxy.heldInterfaceIds().contains("Gone"));
    EXPECT_TRUE(proxy.heldInterfaceIds().contains("Other"));

    // The unrelated interface keeps its handle and its held port, and its mark stays unset.
    EXPECT_FALSE(*kept);
    EXPECT_TRUE(proxy.cardHoldsPort("Other#0"));
    EXPECT_EQ(proxy.getHandle("Other#0"), &other);
    proxy.setCardHoldsPort("Other#0", false);
    proxy.deleteIFHandle("Other#0");
}

TEST(CXPConnectedMap, AnInterfaceIsConnectedThroughPortsZeroToThree)
{
    CXPConnectedMap map;
    // Erasing a key from an empty map is allowed and changes nothing.
    map.eraseConnectedDevInfo("Card#0");
    // A device on port 4 does not make its interface count as connected.
    map.insertConnectedDevInfo("Card#4", CTLInfo{{"n", "4"}});
    EXPECT_FALSE(map.isInterfaceConnected("Card#device0"));
    map.insertConnectedDevInfo("Card#2", CTLInfo{{"n", "first"}});
    // The repeated insert adds no second entry: the single erase below ends the connection.
    map.insertConnectedDevInfo("Card#2", CTLInfo{{"n", "second"}});
    // The query takes a position or a bare interface id, and the port in the position does not
    // matter: the device on port 2 answers for device3.
    EXPECT_TRUE(map.isInterfaceConnected("Card#device3"));
    EXPECT_TRUE(map.isInterfaceConnected("Card"));
    map.eraseConnectedDevInfo("Card#2");
    EXPECT_FALSE(map.isInterfaceConnected("Card"));
}

TEST(CXPCardStream, TheRingStartsAtTheCoresBufferCountAndOnlyGrows)
{
    CXPCaptureCardStream stream(0);
    const auto frame = [] { return TLFrameBufferPtr(new CXPCaptureCardFrameBuffer({})); };
    for (int index = 0; index < 8; ++index)
        EXPECT_TRUE(stream.queueBuffer(frame())) << index;
    EXPECT_FALSE(stream.queueBuffer(frame())) << "a ninth frame";
    // Counts below the current eight are accepted but do not shrink the ring, which stays full.
    for (const uint32_t count : {0U, 1U, 3U}) {
        EXPECT_TRUE(stream.setBufferCount(count));
        EXPECT_FALSE(stream.queueBuffer(frame())) << "still full after " << count;
    }
    // 100 is capped at 32. Growing also empties the ring: 32 more frames fit, not the 24 that
    // would remain beside the first eight.
    EXPECT_TRUE(stream.setBufferCount(100));
    for (int index = 0; index < 32; ++index)
        EXPECT_TRUE(stream.queueBuffer(frame())) << index;
    EXPECT_FALSE(stream.queueBuffer(frame()));
    uint32_t recommended = 0;
    EXPECT_TRUE(stream.getRecommendBufferCount(recommended));
    EXPECT_EQ(recommended, 32U);
    EXPECT_TRUE(stream.queueBuffer(frame())) << "the recommendation empties the ring";
    // Another stack's frame is refused.
    EXPECT_FALSE(stream.queueBuffer(TLFrameBufferPtr(new CXPCameraFrameBuffer({}))));
    TLFrameBufferPtr out;
    EXPECT_FALSE(stream.getNextBuffer(out, 0)) << "no device";
}

TEST(CXPCameraStream, NeverDeliversAndKeepsTheCallersFrame)
{
    CXPCameraStream stream(0);
    EXPECT_EQ(stream.slots(), 4U);
    // The slot count is held between 4 and 32, so 1 leaves it at 4 and 100 gives 32.
    stream.setBufferCount(1);
    EXPECT_EQ(stream.slots(), 4U);
    stream.setBufferCount(100);
    EXPECT_EQ(stream.slots(), 32U);
    const TLFrameBufferPtr mine(new CXPCameraFrameBuffer({}));
    TLFrameBufferPtr out = mine;
    EXPECT_FALSE(stream.getNextBuffer(out, 10));
    // A failed fetch leaves the caller's pointer as it was, neither reset nor replaced.
    EXPECT_EQ(out.get(), mine.get());
    uint32_t width = 0;
    EXPECT_FALSE(mine->getImageWidth(width));
}

TEST(CXPCardFrameBuffer, IsEmptyUntilAFrameIsLent)
{
    CXPCaptureCardFrameBuffer frame({});
    uint32_t width = 7, count = 7;
    // Starts as a non-null address, so that the null written by a successful getImageBuffer can be
    // told from no write at all.
    uint8_t* data = reinterpret_cast<uint8_t*>(&width);
    EXPECT_FALSE(frame.getImageWidth(width));
    EXPECT_TRUE(frame.getChunkCount(count));
    EXPECT_EQ(count, 0U);
    EXPECT_TRUE(frame.getImageBuffer(data));
    EXPECT_EQ(data, nullptr);
    // Allocation reports success but provides no memory: the image pointer stays null until a
    // buffer is lent.
    EXPECT_TRUE(frame.allocDataMem(100));
    EXPECT_TRUE(frame.freeDataMem());
    EXPECT_TRUE(frame.getImageBuffer(data));
    EXPECT_EQ(data, nullptr);
}

TEST(CXPCardStream, AFrameGivenBackNoLongerNamesTheBufferThatItLent)
{
    ::unsetenv("QX_GENICAM_64");
    CXPCaptureCardStream stream(0);
    // The frame pointer on the next line takes ownership; the raw pointer is kept for lend and
    // holdsBuffer.
    auto* lent = new CXPCaptureCardFrameBuffer({});
    const TLFrameBufferPtr frame(lent);
    int buffer = 0;
    auto lease = std::make_shared<StreamBuffer>();
    ASSERT_TRUE(lease->allocate(4));
    lease->handle = &buffer;
    // The frame shows the lease's memory directly, without a copy, as the equal addresses below
    // confirm.
    lent->lend(std::make_shared<StreamBuffers>(CXPCaptureCardProxy::getInstance()), lease);
    uint8_t* data = nullptr;
    EXPECT_TRUE(lent->getImageBuffer(data));
    EXPECT_EQ(data, lease->memory.get());
    // The core finds a frame by its address: a queued frame must not keep the address of a buffer it gave back.
    ASSERT_TRUE(stream.queueBuffer(frame));
    EXPECT_TRUE(lent->getImageBuffer(data));
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(lent->holdsBuffer());
}
