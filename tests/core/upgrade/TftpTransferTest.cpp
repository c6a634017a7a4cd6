/*
 * Drives CTftpTransfer without a network. The fixture is itself the data socket, so whatever the
 * transfer sends lands in a string that the calling helper returns. A read request opens a
 * transfer and brings block 1, each acknowledgement brings the next block, and the acknowledgement
 * of a block shorter than 512 bytes closes the socket. A last test covers how a server path is
 * split into file and folder.
 */
#include "core/upgrade/TftpTransfer.h"
#include "support/Environment.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace Korva;
using namespace Korva::GenICam;
using namespace std::string_literals;
using testing::HasSubstr;

namespace {

constexpr SUdpEndpoint Camera{0xC0A80A02, 2000};

Bytes bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Opcode and block number are two bytes each, high byte first. A block above 0xFFFF loses its
// upper bits: 0x10001 goes out as 0, 1. In an error packet, opcode 5, the same place holds the
// error code.
std::string packet(char opcode, unsigned block, const std::string& data = {})
{
    return std::string{0, opcode, static_cast<char>(block >> 8), static_cast<char>(block)} + data;
}

class TftpTransferTest : public testing::Test, public CTftpTransfer::IDataSocket {
protected:
    TftpTransferTest()
    {
        std::filesystem::create_directories("served/inner");
        // 1025 bytes, so three blocks: 512, 512 and 1.
        writeFile("served/a", std::string(512, '1') + std::string(512, '2') + "3");
    }

    bool open(SUdpEndpoint) override { return isOpen = true; }
    void close() override { isOpen = false; }
    int send(Bytes bytes, SUdpEndpoint) override
    {
        m_sent.append(bytes.begin(), bytes.end());
        // The bytes are recorded even when the send is made to fail, so a test can still see that
        // one was tried.
        return sendFails ? -1 : static_cast<int>(bytes.size());
    }

    // These answer what was sent in return.
    std::string request(const std::string& datagram)
    {
        m_transfer.handleTftpRequest(bytesOf(datagram), Camera);
        // Taking the record empties it, so an answer holds the packets of this call alone, and ""
        // means that nothing was sent.
        return std::exchange(m_sent, {});
    }
    // The s suffix keeps the zero bytes, at which a plain literal would end.
    std::string ask(const std::string& name) { return request("\0\1"s + name + "\0octet\0"s); }
    std::string tell(const std::string& datagram, SUdpEndpoint sender = Camera)
    {
        m_transfer.onDataSocketInput(bytesOf(datagram), sender);
        return std::exchange(m_sent, {});
    }

    CUpgradeLog log;
    bool isOpen = false;
    bool sendFails = false;

private:
    std::string m_sent;
    // Declared last, since it is built with the log and sends into m_sent through this object.
    CTftpTransfer m_transfer{*this, log, SFirmwareSource::fromServerPath("served"), 0};
};

TEST_F(TftpTransferTest, OnlyThePeersAcknowledgeMovesATransfer)
{
    const std::string first = packet(3, 1, std::string(512, '1')), second = packet(3, 2, std::string(512, '2'));
    EXPECT_EQ(ask("a"), first);
    // Four datagrams that must not move the transfer: one from another port, one from another
    // address, one cut to three bytes, and a data packet in place of an acknowledgement.
    EXPECT_EQ(tell(packet(4, 1), {Camera.ip, 2001}), "");
    EXPECT_EQ(tell(packet(5, 1), {Camera.ip + 1, Camera.port}), "");
    EXPECT_EQ(tell("\0\4\0"s), "");
    EXPECT_EQ(tell(packet(3, 1)), "");
    EXPECT_EQ(tell(packet(4, 1)), second);
    // A repeated acknowledgement brings the following block again, as the peer may have missed it.
    EXPECT_EQ(tell(packet(4, 1)), second);

    // A new request starts over at block 1, even without the closing zero and the mode.
    EXPECT_EQ(request("\0\1a"s), first);
    EXPECT_EQ(tell(packet(4, 1)), second);
    EXPECT_EQ(tell(packet(4, 2)), packet(3, 3, "3"));
    EXPECT_EQ(tell(packet(4, 2)), packet(3, 3, "3"));
    EXPECT_EQ(tell(packet(4, 3)), "");
    EXPECT_FALSE(isOpen);
    EXPECT_THAT(log.text(),
                testing::ContainsRegex("\r\n[0-9-]{10} [0-9:]{8} {11}sending block 3 -> remoteAddr=c0a80a02:2000"
                                       "\n\r\n.{30}last packet send out\n\r\n.{30}file send finish\n\r\n$"));
}

TEST_F(TftpTransferTest, BlockNumbersWrapAndAFullLastBlockIsFollowedByAnEmptyOne)
{
    // 65537 full blocks, one more than the 16-bit number can count. After block 65535 comes number
    // 0, then 1.
    constexpr unsigned Blocks = 0x10001;
    writeFile("served/large", "");
    std::filesystem::resize_file("served/large", Blocks * 512);
    ASSERT_EQ(ask("large").size(), 516u);
    for (unsigned block = 1; block < Blocks; ++block)
        ASSERT_EQ(tell(packet(4, block)).substr(0, 5), packet(3, block + 1, "\0"s));
    // The file is a multiple of 512 bytes, so an empty packet has to mark its end. It is block
    // 0x10002, sent as number 2.
    EXPECT_EQ(tell(packet(4, Blocks)), packet(3, Blocks + 1));
    std::filesystem::remove("served/large");
}

TEST_F(TftpTransferTest, NothingButAFileOfTheFolderIsServed)
{
    // These files exist, so the refusals below come from the name and not from a missing file. On
    // Linux the backslash is an ordinary character, and the third is a file directly in the served
    // folder.
    for (const char* path : {"x", "served/inner/x", "served/inner\\x"})
        writeFile(path, "secret");
    for (const std::string name : {"missing", "../x", "inner/x", "inner\\x", "..", ".", "", "inner"}) {
        EXPECT_EQ(ask(name), "") << name;
        EXPECT_FALSE(isOpen);
        EXPECT_THAT(log.text(), HasSubstr("con't open send file served/" + name + "!\n"));
    }
    EXPECT_EQ(request("\0\2a\0octet\0"s), "");
    EXPECT_THAT(log.text(), HasSubstr("unknown request:2 from client\n"));
    EXPECT_EQ(request("\1"), "");
}

TEST_F(TftpTransferTest, AnErrorEndsTheTransfer)
{
    const std::pair<std::string, const char*> cases[] = {
        {packet(5, 0, "full\0"s), "device ending send, because of error\n"},
        {packet(9, 1), "case others:9\n"},
        {packet(4, 1), "socket send error!\n"},
        {packet(4, 7), "resend block 7 error!\n"},
    };
    for (const auto& [datagram, line] : cases) {
        // The request needs a working send to open the transfer; the failure is switched on after
        // it.
        sendFails = false;
        ASSERT_NE(ask("a"), "");
        sendFails = true;
        tell(datagram);
        EXPECT_FALSE(isOpen) << line;
        EXPECT_THAT(log.text(), HasSubstr(line));
        // sendFails is still set, but send() records before it fails, so "" shows that no send was
        // even tried.
        EXPECT_EQ(tell(packet(4, 1)), "");
    }
}

// A last part such as "cam.bin" is a file, while "fw" and ".bin", which has nothing before its
// dot, are folders. The folder keeps a closing slash, and a bare file name gets "./".
TEST(FirmwareSource, APathNamesAFileWithItsFolderOrAFolder)
{
    const struct {
        const char *path, *file, *folder;
    } cases[] = {
        {"fw/cam.bin", "fw/cam.bin", "fw/"},
        {"cam.bin", "cam.bin", "./"},
        {"/cam.bin", "/cam.bin", "/"},
        {"fw", "", "fw/"},
        {".bin", "", ".bin/"},
        {"", "", ""},
    };
    for (const auto& [path, file, folder] : cases) {
        const auto source = SFirmwareSource::fromServerPath(path);
        EXPECT_EQ(source.file, file) << path;
        EXPECT_EQ(source.folder, folder) << path;
    }
}

} // namespace
