/*
 * Takes the PCIe protocol adapter through reads, writes and faults against a simulated camera, and
 * has a Python script judge the packets that passed. The recorder writes one line per scenario and
 * then empties the camera's packet list, so a line holds the packets since the line before. Faults
 * are set on the camera just ahead of the read that is to meet them. The lines go to a text file,
 * and the exit status of the script that reads it decides the last check.
 */
#include "platform/Driver.h"
#include "sim/pcie/PcieCamera.h"
#include "support/Environment.h"
#include "transport/pcie/PCIeProtocolAdapter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace Korva::Platform;
using namespace Korva::KRGenTL;

namespace {

std::string hex(const Sim::Bytes& bytes)
{
    std::string text;
    // Two digits and the terminator: 0x0a becomes "0a", so every byte takes the same width in the
    // text.
    char pair[3];
    for (const uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

/// One line per scenario: its name, the code it ended with, then each packet as "h:" (host) or "c:" (camera) and hex.
class Recorder {
public:
    explicit Recorder(Sim::PcieCamera& camera) : m_camera(camera) {}

    void record(const std::string& name, int32_t result)
    {
        m_lines << name << ' ' << result;
        for (const Sim::PciePacket& packet : m_camera.packets())
            m_lines << ' ' << (packet.fromHost ? "h:" : "c:") << hex(packet.bytes);
        m_lines << '\n';
        m_camera.clearPackets();
    }

    std::string text() const { return m_lines.str(); }

private:
    Sim::PcieCamera& m_camera;
    std::ostringstream m_lines;
};

} // namespace

/// The packets themselves are judged by a checker written apart from the library, in another language.
TEST(PciePackets, FramingChecksumsPiecesAndEachFaultAsTheCheckerExpects)
{
    auto camera = std::make_shared<Sim::PcieCamera>();
    installDriver(DriverFamily::pcie, Sim::makePcieDriver({camera}));
    {
        // The inner block ends the adapter while the driver is still installed; the driver is
        // taken away only after it.
        CPCIeProtocolAdapter adapter;
        ASSERT_TRUE(adapter.connectDevice(camera->path()));
        // Drops whatever the connection itself exchanged, so that the first line begins with the
        // read below.
        camera->clearPackets();
        Recorder recorder(*camera);
        const auto code = [&] { return adapter.lastResult(); };

        uint8_t word[4] = {};
        adapter.readMemory(0, word, sizeof word);
        recorder.record("read4", code());

        std::vector<uint8_t> data(1200);
        // The pattern wraps at 256: byte 19 is 247 and byte 20 is 4. As 13 is odd, it repeats only
        // after 256 bytes, so pieces of the transfer that were swapped or lost show up in the
        // comparison, unless they moved by a multiple of 256.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 13);
        adapter.writeMemory(0x40000, data.data(), static_cast<uint32_t>(data.size()));
        recorder.record("write1200", code());
        std::vector<uint8_t> back(1200);
        adapter.readMemory(0x40000, back.data(), static_cast<uint32_t>(back.size()));
        recorder.record("read1200", code());
        EXPECT_EQ(back, data);

        adapter.writeMemory(0x40000, data.data(), 1);
        recorder.record("write1", code());

        // The lines of the camera's own words, counted from here, whatever the process logged before.
        const auto loggedTimes = [](const std::string& text) {
            const std::string log = readFile("state/qxsdk/qxsdk.log");
            size_t count = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++count;
            return count;
        };
        const std::string lines[] = {"receive panding timeout 400 acknowledge\n",
                                     "clsSerialRead address 0x0 size 4 Timeout 300 error"};
        std::vector<size_t> logged;
        for (const std::string& line : lines)
            logged.push_back(loggedTimes(line));

        camera->setFaults({.pendingAcks = 1, .pendingMs = 400});
        adapter.readMemory(0, word, sizeof word);
        recorder.record("pending", code());

        const struct {
            const char* name;
            Sim::PcieFaults faults;
        } faults[] = {
            {"corrupt", {.corruptAnswers = 1}},
            {"wrongid", {.wrongIdAnswers = 1}},
            {"oversized", {.oversizedAnswers = 1}},
            {"short", {.shortAnswers = 1}},
        };
        for (const auto& fault : faults) {
            // A new set of faults replaces the one before, and its count of 1 leaves the next
            // scenario a clean start.
            camera->setFaults(fault.faults);
            adapter.readMemory(0, word, sizeof word);
            recorder.record(fault.name, code());
        }

        camera->setSilent(true);
        adapter.readMemory(0, word, sizeof word);
        recorder.record("silent", code());
        camera->setSilent(false);
        for (size_t i = 0; i < std::size(lines); ++i)
            EXPECT_GT(loggedTimes(lines[i]), logged[i]) << lines[i];

        const std::string file = "pcie-packets.txt";
        writeFile(file, recorder.text());
        // The script's error output is joined to its normal output, so a failed check prints both.
        const CommandResult checked =
            runCommand("python3 " + sourcePath("tests/transport/pcie/check_packets.py") + " " + file + " 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
        std::filesystem::remove(file);
    }
    installDriver(DriverFamily::pcie, nullptr);
}
