/*
 * Carries the transport contract's 64-bit register and memory accesses over to a 32-bit GVCP
 * register channel, and does the register work around taking and releasing control. Addresses pass
 * through gvcpAddress() before a command is sent, and register values are swapped between wire and
 * host order on the way. The control steps return an error text or null, and differ under Monitor
 * access, where they read but do not write.
 */
#include "transport/gev/DeviceAccess.h"

#include "transport/common/Failure.h"
#include "transport/common/FamilyLine.h"
#include "transport/gev/Bootstrap.h"

#include <algorithm>

namespace Korva::KRGenTL {
namespace {

constexpr uint32_t messageRetryCount = 3;
constexpr uint32_t messageTimeoutMs = 300;

} // namespace

std::optional<uint32_t> gvcpAddress(uint64_t address, uint64_t length)
{
    constexpr uint64_t space = uint64_t{1} << 32;
    // The first test keeps the subtraction in the second from wrapping. At 0xFFFFFFFC there are 4
    // bytes left, so a register there passes, while one at 0xFFFFFFFD is refused.
    if (address >= space || length > space - address) {
        QX_FAIL(TLError::InvalidAddress, "address(0x%llx) length(%llu) lies beyond 32 bits",
                static_cast<unsigned long long>(address), static_cast<unsigned long long>(length));
        return std::nullopt;
    }
    return static_cast<uint32_t>(address);
}

bool setContractRegisterMulti(CRegisterChannel& command, uint16_t count, const uint64_t* addresses,
                              const uint64_t* wireValues, uint16_t& index, bool acknowledge)
{
    // Monitor access is turned away before the arguments are looked at, so no error is set here,
    // even for null pointers.
    if (command.isMonitor())
        return false;
    if (!addresses || !wireValues) {
        return QX_FAIL(TLError::InvalidParameter, "!regAddress(%p) || !regValue(%p)",
                       static_cast<const void*>(addresses), static_cast<const void*>(wireValues));
    }
    // All addresses are converted before anything is sent, so one bad address stops the whole
    // batch and no register is changed. In that case index keeps its old value too.
    std::vector<Gvcp::RegisterWrite> writes(count);
    for (size_t i = 0; i < count; ++i) {
        const auto address = gvcpAddress(addresses[i]);
        if (!address)
            return false;
        writes[i] = {*address, swapWireOrder(lowWord(wireValues[i]))};
    }
    return command.setRegisterMulti(writes, acknowledge, &index);
}

bool getContractRegister(CRegisterChannel& command, uint64_t address, uint64_t* wireValue, bool acknowledge)
{
    const auto wanted = gvcpAddress(address);
    if (!wanted)
        return false;
    // The register is read even when wireValue is null; the result then tells just whether the
    // read succeeded.
    const auto value = command.getRegister(*wanted, acknowledge);
    if (value && wireValue)
        *wireValue = swapWireOrder(*value);
    return value.has_value();
}

bool getContractRegisterMulti(CRegisterChannel& command, uint16_t count, const uint64_t* addresses,
                              uint64_t* wireValues, bool acknowledge)
{
    if (!addresses)
        return QX_FAIL(TLError::InvalidParameter, "!regAddress(%p)", static_cast<const void*>(addresses));
    std::vector<uint32_t> wanted(count);
    for (size_t i = 0; i < count; ++i) {
        const auto address = gvcpAddress(addresses[i]);
        if (!address)
            return false;
        wanted[i] = *address;
    }
    // The values arrive in a local vector first, so a failed read leaves the caller's array
    // untouched.
    std::vector<uint32_t> values(count);
    if (!command.getRegisterMulti(wanted, values, acknowledge))
        return false;
    if (wireValues)
        std::ranges::transform(values, wireValues, swapWireOrder);
    return true;
}

bool readContractMemory(CRegisterChannel& command, uint8_t* buffer, uint64_t address, uint32_t length)
{
    // A short read counts as a failure: the channel must report exactly the length asked for.
    // Without a valid start address the channel is not called at all.
    const auto start = gvcpAddress(address, length);
    return start && command.readMemory(*start, {buffer, length}) == length;
}

bool writeContractMemory(CRegisterChannel& command, const uint8_t* buffer, uint64_t address, uint32_t length)
{
    // A monitor writes nothing and leaves the last error as it was, whatever the address.
    const std::optional<uint32_t> start = command.isMonitor() ? lowWord(address) : gvcpAddress(address, length);
    return start && command.writeMemory(*start, {buffer, length}) == length;
}

const char* agreeHeartbeatTimeout(CRegisterChannel& command, CHeartbeat& heartbeat)
{
    const auto reported = command.getRegister(Bootstrap::HeartbeatTimeout);
    if (!reported)
        logFamilyLine(DUzEre::priorityWarn, heartbeat.texts().unreadableTimeout, Bootstrap::HeartbeatTimeout);

    // An unreadable register is treated like one that holds 0. A device that reports 3000 has its
    // 3000 ms taken over and nothing is written; otherwise the heartbeat's own time-out is written
    // to the device, except under Monitor access.
    if (reported.value_or(0) != 0) {
        heartbeat.takeTimeout(CHeartbeat::Milliseconds(*reported));
    } else if (!command.isMonitor()) {
        // As every write of the register through the device, whatever its outcome.
        const CHeartbeat::Milliseconds timeout = heartbeat.timeout();
        heartbeat.adoptTimeout(timeout);
        if (!command.setRegister(Bootstrap::HeartbeatTimeout, timeout.count()))
            return "fail to set heartbeat timeout register.";
    }
    // Comes after the time-out is settled, because the interval depends on it. A failed write has
    // returned before this point and leaves the interval as it was.
    heartbeat.updateInterval();
    return nullptr;
}

const char* prepareMessageChannel(CRegisterChannel& command, bool& hasMessageChannel)
{
    const uint32_t addresses[] = {Bootstrap::GvcpCapability, Bootstrap::MessageChannelCount,
                                  Bootstrap::StreamChannelCount};
    uint32_t values[std::size(addresses)] = {};
    if (!command.getRegisterMulti(addresses, values))
        return "fail to get capability from registers.";
    // Set before the writes below, so the caller gets a valid answer even when one of them fails.
    // If the read above fails, the flag is not touched.
    hasMessageChannel = values[1] != 0;

    if (command.isMonitor() || !hasMessageChannel)
        return nullptr;
    if (!command.setRegister(Bootstrap::MessageChannelRetryCount, messageRetryCount))
        return "fail to set GevMCRC register.";
    if (!command.setRegister(Bootstrap::MessageChannelTimeout, messageTimeoutMs))
        return "fail to set GevMCTT register.";
    return nullptr;
}

bool releaseControl(CRegisterChannel& command)
{
    // Giving control back is writing None to the privilege register.
    return command.isMonitor() || command.setRegister(Bootstrap::ControlChannelPrivilege, Bootstrap::Privilege::None);
}

} // namespace Korva::KRGenTL
