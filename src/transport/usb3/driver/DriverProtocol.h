#pragma once

#include <cstdint>

/// What the USB3 Vision driver and its client say to each other: request codes, and the records of its notifications.
namespace Korva::KRGenTL::U3vDriver {

namespace Code {
inline constexpr uint32_t ResetDevice = 0x220004;
inline constexpr uint32_t SendControl = 0x220010;
inline constexpr uint32_t ReceiveControl = 0x220014;
inline constexpr uint32_t StartStream = 0x220018;
inline constexpr uint32_t StopStream = 0x22001C;
inline constexpr uint32_t GetStreamBuffer = 0x220020;
inline constexpr uint32_t QueueStreamBuffer = 0x220024;
inline constexpr uint32_t SendControlAsync = 0x220034;
inline constexpr uint32_t ReleaseStreamRing = 0x220038;
inline constexpr uint32_t RegisterHandle = 0x22003C;
inline constexpr uint32_t ClearFrameBuffers = 0x220040;
inline constexpr uint32_t StartMessageEvents = 0x220044;
inline constexpr uint32_t StopMessageEvents = 0x220048;
inline constexpr uint32_t GetMessageBuffer = 0x22004C;
inline constexpr uint32_t QueueMessageBuffer = 0x220050;
} // namespace Code

/// The input of SendControl and ReceiveControl: this header, then the data or the room for it.
struct ControlHeader {
    uint32_t length;
    uint32_t timeout; ///< milliseconds
};
inline constexpr uint32_t MaxSendRequest = 1032;
inline constexpr uint32_t MaxReceiveRequest = 1044;
/// ReceiveControl answers in the same layout: the length received, then the data from this offset.
inline constexpr uint32_t ReceivedDataOffset = 8;

enum class NotificationKind : uint32_t { stream = 0, deviceStatus = 1 };

struct StatusNotification {
    NotificationKind kind;
    uint32_t status; ///< 1 the camera came back, 0 it went away
    uint64_t handle; ///< as registered with RegisterHandle
    uint32_t slave;
    uint32_t mode;
    uint32_t flag;
};

/// The version of the client.
inline constexpr char ClientVersion[] = "2.0.0.377133";

} // namespace Korva::KRGenTL::U3vDriver
