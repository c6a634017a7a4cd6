#pragma once

namespace Korva::KRGenTL {

/// Last-error codes of the transport layer. Applications see these numbers.
namespace TLError {
inline constexpr int InvalidParameter = 1;
inline constexpr int NotFound = 2;
inline constexpr int InvalidConfiguration = 3;
inline constexpr int AttachFailed = 4;
inline constexpr int DetachFailed = 5;
inline constexpr int Socket = 6;
inline constexpr int Memory = 7;
inline constexpr int DescriptionUrl = 0x10000004;
inline constexpr int NotSupported = 0x10030010;

inline constexpr int NotSupportedByDevice = 0x20000001;
inline constexpr int InvalidAddress = 0x20000002;
inline constexpr int PacketUnavailable = 0x20000003;
inline constexpr int ResendPacket = 0x20000004;
inline constexpr int WriteProtect = 0x20000005;
inline constexpr int AccessDenied = 0x20000006;
inline constexpr int BadAlignment = 0x20000007;
inline constexpr int Busy = 0x20000008;
inline constexpr int Status = 0x20000009;
inline constexpr int NoMessageChannel = 0x2000000a;
inline constexpr int OpenMessageChannel = 0x2000000b;
inline constexpr int CloseMessageChannel = 0x2000000c;
inline constexpr int CloseControlChannel = 0x2000000e;
inline constexpr int OpenStreamChannel = 0x2000000f;
inline constexpr int CloseStreamChannel = 0x20000010;
inline constexpr int Timeout = 0x20000011;
inline constexpr int LostControl = 0x20000012;
inline constexpr int DeviceInUse = 0x20000015;
} // namespace TLError

/// The answer of an operation that a stack does not implement: sets TLError::NotSupported and returns false.
bool notSupported();

} // namespace Korva::KRGenTL
