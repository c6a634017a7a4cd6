#pragma once

// What the targets that play a peer share: answers taken from the input, which may carry the request id and the
// checksums that the last GenCP command calls for, so that the fuzzer reaches past the checks.

#include "Fuzz.h"
#include "foundation/utils/ByteReader.h"
#include "platform/Driver.h"
#include "transport/common/GenCp.h"

#include <algorithm>
#include <mutex>

namespace Korva::KRGenTL::Fuzzing {

enum AnswerFlags : uint8_t { RightId = 1, GoodChecksums = 2 };

/// Makes a GenCP answer fit the command whose request id was `requestId`, as the flags ask.
inline void mend(MutableBytes packet, uint8_t flags, uint16_t requestId)
{
    if (packet.size() < GenCp::HeaderSize)
        return;
    if (flags & RightId) {
        packet[14] = static_cast<uint8_t>(requestId >> 8);
        packet[15] = static_cast<uint8_t>(requestId);
    }
    if (flags & GoodChecksums) {
        const size_t scd = std::min<size_t>(ByteReader(packet.subspan(12)).be16(), packet.size() - 16);
        const uint16_t ccd = GenCp::checksum(packet.subspan(6, 10));
        const uint16_t all = GenCp::checksum(packet.subspan(6, 10 + scd));
        packet[2] = static_cast<uint8_t>(ccd >> 8);
        packet[3] = static_cast<uint8_t>(ccd);
        packet[4] = static_cast<uint8_t>(all >> 8);
        packet[5] = static_cast<uint8_t>(all);
    }
}

/// The request id of a GenCP command, if the bytes are one.
inline std::optional<uint16_t> requestIdOf(Bytes packet)
{
    if (packet.size() < GenCp::HeaderSize || ByteReader(packet).be16() != GenCp::Preamble)
        return std::nullopt;
    return ByteReader(packet.subspan(14)).be16();
}

/// A driver whose one device answers each request from the script: a byte whose low two bits give the result and
/// whose next two are AnswerFlags, a byte with the answer's length in 8-byte steps, then the answer, of which what
/// fits goes to the start of the request's output. Once the script is spent, the device behaves: each GenCP command
/// has its right acknowledge, and every other request is done, so that what the script began runs to its end.
///
/// A driver that puts the length of an acknowledge, in four little-endian bytes, in front of it is `lengthFirst`: the
/// flags then mend the acknowledge after the length, and GoodChecksums also sets the length to the answer's.
class ScriptedDriver final : public Platform::Driver {
public:
    explicit ScriptedDriver(ByteReader script, bool lengthFirst = false)
        : m_script(script), m_prefix(lengthFirst ? 4 : 0)
    {}

    std::vector<std::string> list() override { return {"scripted"}; }
    std::unique_ptr<Platform::Device> open(const std::string&) override { return std::make_unique<Device>(*this); }
    void listen(Listener listener) override
    {
        const std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
    }
    std::optional<std::string> version() override { return "1.0"; }

    /// Hands the rest of the script, in pieces, to the listener as notification records.
    void notifyRest()
    {
        const std::lock_guard lock(m_mutex);
        while (m_listener && m_script.remaining() > 0) {
            const size_t length = m_script.u8();
            const Bytes record = m_script.bytes(std::min(length, m_script.remaining()));
            const std::vector<uint8_t> copy(record.begin(), record.end()); // exactly as long as it claims
            m_listener(copy);
        }
    }

private:
    class Device final : public Platform::Device {
    public:
        explicit Device(ScriptedDriver& driver) : m_driver(driver) {}
        Platform::RequestResult request(uint32_t, std::span<const uint8_t> in, std::span<uint8_t> out,
                                        std::chrono::milliseconds) override
        {
            return m_driver.answer(in, out);
        }
        std::shared_ptr<const void> lentMemory() override { return nullptr; }

    private:
        ScriptedDriver& m_driver;
    };

    Platform::RequestResult answer(Bytes in, MutableBytes out)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto id = requestIdOf(in)) {
            m_requestId = *id;
            m_command.assign(in.begin(), in.end());
        }
        if (m_script.remaining() < 2)
            return behave(in, out);
        const uint8_t flags = m_script.u8();
        const size_t length = m_script.u8() * 8u;
        const Bytes whole = m_script.bytes(std::min(length, m_script.remaining()));
        const Bytes bytes = whole.first(std::min(whole.size(), out.size()));
        std::ranges::copy(bytes, out.begin());
        const MutableBytes packet = out.subspan(std::min(out.size(), m_prefix));
        const size_t filled = bytes.size() - std::min(bytes.size(), m_prefix);
        mend(packet.first(std::max(filled, std::min(packet.size(), GenCp::HeaderSize))), flags >> 2, m_requestId);
        if (m_prefix != 0 && out.size() >= m_prefix && (flags >> 2 & GoodChecksums))
            putLength(out, filled);
        constexpr Platform::RequestResult results[] = {Platform::RequestResult::done, Platform::RequestResult::refused,
                                                       Platform::RequestResult::failed,
                                                       Platform::RequestResult::timedOut};
        return results[flags & 3];
    }

    /// The acknowledge of the last command to a request that takes an answer.
    Platform::RequestResult behave(Bytes in, MutableBytes out)
    {
        if (!in.empty() || out.empty() || m_command.size() < GenCp::HeaderSize + 12)
            return Platform::RequestResult::done;
        ByteReader command(Bytes(m_command).subspan(10));
        const uint16_t id = command.be16();
        command.skip(14);
        const uint16_t count = command.be16();
        std::vector<uint8_t> answer;
        if (id == uint16_t(GenCp::Id::readMem)) {
            answer.assign(GenCp::HeaderSize + count, 0x5A);
        } else {
            answer.assign(GenCp::HeaderSize + 4, 0);
            const size_t written = m_command.size() - GenCp::HeaderSize - 8;
            answer[18] = uint8_t(written >> 8);
            answer[19] = uint8_t(written);
        }
        const uint16_t length = uint16_t(answer.size() - GenCp::HeaderSize);
        const uint8_t header[] = {
            0x01,           0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t((id + 1) >> 8), uint8_t(id + 1), uint8_t(length >> 8),
            uint8_t(length)};
        std::ranges::copy(header, answer.begin());
        mend(answer, RightId | GoodChecksums, m_requestId);
        m_command.clear();
        if (m_prefix != 0) {
            if (out.size() < m_prefix)
                return Platform::RequestResult::done;
            putLength(out, answer.size());
            out = out.subspan(m_prefix);
        }
        std::ranges::copy(Bytes(answer).first(std::min(answer.size(), out.size())), out.begin());
        return Platform::RequestResult::done;
    }

    static void putLength(MutableBytes out, size_t length)
    {
        for (size_t index = 0; index < 4; ++index)
            out[index] = static_cast<uint8_t>(length >> 8 * index);
    }

    std::mutex m_mutex;
    ByteReader m_script;
    const size_t m_prefix; ///< bytes in front of an acknowledge
    uint16_t m_requestId = 0;
    std::vector<uint8_t> m_command; ///< the last GenCP command
    Listener m_listener;
};

} // namespace Korva::KRGenTL::Fuzzing
