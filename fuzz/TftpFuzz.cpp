// Plays the input to a TFTP transfer as a series of packets. Whatever they hold, all that may be sent are the blocks of
// a file in the served folder, in order, to the camera that asked.

#include "Fuzz.h"
#include "core/upgrade/TftpTransfer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

constexpr uint32_t CameraIp = 0xC0A80A02;

/// A served folder whose files hold their block numbers, and a file beside it that holds something else.
struct Folders {
    Folders()
    {
        require(::mkdtemp(root.data()) != nullptr);
        std::filesystem::create_directory(root + "/served");
        std::ofstream(root + "/s") << "secret";
        for (const auto& [name, size] : {std::pair{"a", 1300}, {"b", 1024}, {"c", 0}}) {
            std::ofstream file(root + "/served/" + name);
            for (int i = 0; i < size; ++i)
                file.put(static_cast<char>(i / 512 + 1));
        }
    }
    ~Folders() { std::filesystem::remove_all(root); }

    std::string root = std::filesystem::temp_directory_path() / "TftpFuzzXXXXXX";
};

struct CheckingSocket : CTftpTransfer::IDataSocket {
    bool open(SUdpEndpoint) override
    {
        lastBlock = 0;
        return isOpen = !fails;
    }
    void close() override { isOpen = false; }

    int send(Bytes packet, SUdpEndpoint to) override
    {
        ByteReader in(packet);
        const uint16_t opcode = in.be16();
        const uint16_t block = in.be16();
        require(isOpen && to.ip == CameraIp && opcode == 3 && in.remaining() <= 512);
        require(block != 0 && (block == lastBlock || block == lastBlock + 1));
        require(std::ranges::all_of(in.rest(), [&](uint8_t byte) { return byte == block; }));
        lastBlock = block;
        return fails ? -1 : static_cast<int>(packet.size());
    }

    bool fails = false;
    bool isOpen = false;
    uint16_t lastBlock = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Folders folders;
    CheckingSocket socket;
    CUpgradeLog log;
    CTftpTransfer transfer(socket, log, SFirmwareSource::fromServerPath(folders.root + "/served"), 0);

    // Each packet follows a byte of flags and a byte with its length.
    enum : uint8_t { ToDataSocket = 1, OtherPort = 2, OtherHost = 4, SocketFails = 8 };
    for (ByteReader in(data, size); in.remaining() > 0;) {
        const uint8_t flags = in.u8();
        const size_t length = in.u8();
        const Bytes packet = in.bytes(std::min(length, in.remaining()));
        const uint16_t port = flags & OtherPort ? 2001 : 2000;
        socket.fails = flags & SocketFails;
        if (flags & ToDataSocket)
            transfer.onDataSocketInput(packet, {flags & OtherHost ? CameraIp + 1 : CameraIp, port});
        else
            transfer.handleTftpRequest(packet, {CameraIp, port});
    }
    return 0;
}
