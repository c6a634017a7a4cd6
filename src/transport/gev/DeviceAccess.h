#pragma once

#include "transport/gev/Heartbeat.h"

#include <optional>

/// What a GigE Vision device of any stack does over its register channel, in the terms of the transport contract:
/// addresses and values of 64 bits, register values in the byte order in which they travel.
namespace Korva::KRGenTL {

/// GVCP has 32 bits for an address or a value, where the contract has 64.
constexpr uint32_t lowWord(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

/// The 32-bit address of an access of `length` bytes at `address`, or nothing, with TLError::InvalidAddress set, where
/// the access reaches past GVCP's 32 bits: cut to them, it would land on another register.
std::optional<uint32_t> gvcpAddress(uint64_t address, uint64_t length = sizeof(uint32_t));

bool setContractRegisterMulti(CRegisterChannel& command, uint16_t count, const uint64_t* addresses,
                              const uint64_t* wireValues, uint16_t& index, bool acknowledge);
bool getContractRegister(CRegisterChannel& command, uint64_t address, uint64_t* wireValue, bool acknowledge);
bool getContractRegisterMulti(CRegisterChannel& command, uint16_t count, const uint64_t* addresses,
                              uint64_t* wireValues, bool acknowledge);
bool readContractMemory(CRegisterChannel& command, uint8_t* buffer, uint64_t address, uint32_t length);
bool writeContractMemory(CRegisterChannel& command, const uint8_t* buffer, uint64_t address, uint32_t length);

/// The steps of taking control, after the privilege register was written. Each gives the text of its failure, or
/// null. Where the device has no time-out yet, it gets the heartbeat's.
const char* agreeHeartbeatTimeout(CRegisterChannel& command, CHeartbeat& heartbeat);
/// Reads the capabilities; where the device has message channels, it is told how to retry their messages.
const char* prepareMessageChannel(CRegisterChannel& command, bool& hasMessageChannel);

/// Gives control back; true under Monitor access, which never took it.
bool releaseControl(CRegisterChannel& command);

} // namespace Korva::KRGenTL
