#pragma once

#include "qxsdk/driver/pcie_gige.h"

#include <functional>
#include <mutex>
#include <optional>

namespace Korva::KRGenTL {

/// The datagrams of a firmware transfer to a camera behind the card: a command to the camera's GVCP port, whose answer
/// names the port of the transfer, then the file's pieces to that port. Answers come from the card whole, IP and UDP
/// headers included. Any thread may call it; its steps take turns.
class CFirmwareChannel {
public:
    /// Commands number on with the control channel's ids, so that none repeats the one before it.
    explicit CFirmwareChannel(std::function<uint16_t()> takeRequestId) : m_takeRequestId(std::move(takeRequestId)) {}

    /// Before the first command of a transfer.
    void setTarget(uint32_t cardIp, uint16_t cardPort, uint32_t cameraIp);

    /// A command (`address` not 0: the register, with the first word of `data` as its value as it travels) or a piece
    /// of the file (`address` 0: `length` bytes of `data`). An answer's payload is copied into `data`, at most
    /// `answerRoom` bytes. A command is done once sent, as its answer may not come; a piece needs an answer.
    bool step(PCIE_GIGE_HANDLE handle, uint64_t address, uint8_t* data, uint32_t length, uint32_t waitMs,
              size_t answerRoom = 996);

private:
    /// `result` is the driver's answer to the last read.
    std::optional<uint16_t> receive(PCIE_GIGE_HANDLE handle, uint8_t* data, size_t room, uint32_t waitMs,
                                    int32_t& result);

    const std::function<uint16_t()> m_takeRequestId;
    std::mutex m_mutex; ///< held for a whole step
    SGigECardUdpTarget m_target{};
    uint16_t m_transferPort = 0; ///< learnt from the answer to the last command
};

} // namespace Korva::KRGenTL
