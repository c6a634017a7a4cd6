#pragma once

#include <cstdint>

/// The numbers of GigE Vision, and the register map of the simulated camera. All registers are big-endian.
namespace Sim {

constexpr uint16_t ControlPort = 3956;
constexpr uint8_t CommandKey = 0x42;     ///< the first byte of every GVCP command
constexpr uint32_t IpAndUdpHeaders = 28; ///< bytes that a packet size counts beyond the datagram

/// GVCP commands. An acknowledge has the command's code plus one.
namespace Code {
constexpr uint16_t Discovery = 0x0002;
constexpr uint16_t ForceIp = 0x0004;
constexpr uint16_t PacketResend = 0x0040;
constexpr uint16_t ReadRegister = 0x0080;
constexpr uint16_t WriteRegister = 0x0082;
constexpr uint16_t ReadMemory = 0x0084;
constexpr uint16_t WriteMemory = 0x0086;
constexpr uint16_t PendingAck = 0x0089;
constexpr uint16_t Event = 0x00C0;
constexpr uint16_t EventData = 0x00C2;
constexpr uint16_t ExtendedDiscovery = 0x0200; ///< the maker's own; answered like Discovery
} // namespace Code

/// The flags of a GVCP command.
namespace Flag {
constexpr uint8_t Acknowledge = 0x01;
constexpr uint8_t AllowBroadcast = 0x10; ///< in Discovery and ForceIp
constexpr uint8_t ExtendedId = 0x10;     ///< in PacketResend and events
} // namespace Flag

namespace Status {
constexpr uint16_t Success = 0x0000;
constexpr uint16_t PacketResend = 0x0100;
constexpr uint16_t NotImplemented = 0x8001;
constexpr uint16_t InvalidParameter = 0x8002;
constexpr uint16_t InvalidAddress = 0x8003;
constexpr uint16_t WriteProtect = 0x8004;
constexpr uint16_t BadAlignment = 0x8005;
constexpr uint16_t AccessDenied = 0x8006;
constexpr uint16_t Busy = 0x8007;
constexpr uint16_t PacketUnavailable = 0x800C;
constexpr uint16_t InvalidHeader = 0x800E;
constexpr uint16_t Error = 0x8FFF;
} // namespace Status

namespace PayloadType {
constexpr uint16_t Image = 0x0001;
constexpr uint16_t Chunks = 0x0004;
constexpr uint16_t ImageWithChunks = 0x4001;
constexpr uint16_t ExtendedChunkBit = 0x4000;
} // namespace PayloadType

namespace Pixel {
constexpr uint32_t Mono8 = 0x01080001;
constexpr uint32_t Mono10 = 0x01100003;
constexpr uint32_t Mono12 = 0x01100005;
constexpr uint32_t Mono12Packed = 0x010C0006;
constexpr uint32_t Mono16 = 0x01100007;
constexpr uint32_t BayerGR8 = 0x01080008;
constexpr uint32_t BayerRG8 = 0x01080009;
constexpr uint32_t BayerGB8 = 0x0108000A;
constexpr uint32_t BayerBG8 = 0x0108000B;
constexpr uint32_t BayerRG12 = 0x01100011;
constexpr uint32_t RGB8 = 0x02180014;

constexpr uint32_t bits(uint32_t format)
{
    return format >> 16 & 0xFF;
}
} // namespace Pixel

/// The chunks after Image are in the order of ChunkSelector's entries.
namespace ChunkId {
constexpr uint32_t Image = 0x617D18DB;
constexpr uint32_t FrameId = 0xC0000001;      ///< ChunkFrameID: the block id, 8 bytes
constexpr uint32_t Timestamp = 0xC0000002;    ///< ChunkTimestamp: as in the leader, 8 bytes
constexpr uint32_t ExposureTime = 0xC0000003; ///< ChunkExposureTime: a double
} // namespace ChunkId

/// The camera sends the first two by itself while their EventNotification is On. The features Event<Name>Timestamp
/// and Event<Name>FrameID read the standard form of each; EventTestValue reads the first four bytes of Test's data.
namespace EventId {
constexpr uint16_t ExposureEnd = 0x9001;
constexpr uint16_t FrameTrigger = 0x9002;
constexpr uint16_t Test = 0x9100;
} // namespace EventId

namespace Reg {

// Bootstrap registers.
constexpr uint32_t Version = 0x0000;
constexpr uint32_t DeviceMode = 0x0004;
constexpr uint32_t MacHigh = 0x0008;
constexpr uint32_t MacLow = 0x000C;
constexpr uint32_t IpOptions = 0x0010;
constexpr uint32_t IpConfiguration = 0x0014;
constexpr uint32_t ExtendedPorts = 0x0018; ///< the maker's own: control and stream port, each little-endian
constexpr uint32_t CurrentAddress = 0x0024;
constexpr uint32_t CurrentMask = 0x0034;
constexpr uint32_t CurrentGateway = 0x0044;
constexpr uint32_t VendorName = 0x0048;
constexpr uint32_t ModelName = 0x0068;
constexpr uint32_t DeviceVersion = 0x0088;
constexpr uint32_t ManufacturerInfo = 0x00A8;
constexpr uint32_t SerialNumber = 0x00D8;
constexpr uint32_t UserName = 0x00E8;
constexpr uint32_t FirstUrl = 0x0200;
constexpr uint32_t InterfaceCount = 0x0600;
constexpr uint32_t PersistentAddress = 0x064C;
constexpr uint32_t PersistentMask = 0x065C;
constexpr uint32_t PersistentGateway = 0x066C;
constexpr uint32_t LinkSpeed = 0x0670;
constexpr uint32_t MessageChannelCount = 0x0900;
constexpr uint32_t StreamChannelCount = 0x0904;
constexpr uint32_t StreamCapability = 0x092C;
constexpr uint32_t ControlCapability = 0x0934;
constexpr uint32_t HeartbeatTimeout = 0x0938;
constexpr uint32_t TickFrequency = 0x093C; ///< 8 bytes; a tick is a nanosecond
constexpr uint32_t TimestampControl = 0x0944;
constexpr uint32_t TimestampValue = 0x0948; ///< 8 bytes
constexpr uint32_t ControlConfiguration = 0x0954;
constexpr uint32_t StreamConfiguration = 0x0960;
constexpr uint32_t Privilege = 0x0A00;         ///< CCP
constexpr uint32_t MessagePort = 0x0B00;       ///< MCP
constexpr uint32_t MessageAddress = 0x0B10;    ///< MCDA
constexpr uint32_t MessageTimeout = 0x0B14;    ///< MCTT
constexpr uint32_t MessageRetries = 0x0B18;    ///< MCRC
constexpr uint32_t MessageSourcePort = 0x0B1C; ///< MCSP
constexpr uint32_t StreamPort = 0x0D00;        ///< SCP
constexpr uint32_t StreamPacketSize = 0x0D04;  ///< SCPS
constexpr uint32_t StreamPacketDelay = 0x0D08; ///< SCPD
constexpr uint32_t StreamAddress = 0x0D18;     ///< SCDA
constexpr uint32_t StreamSourcePort = 0x0D1C;  ///< SCSP

// The features of Camera.xml: 4 bytes each unless noted. [n] marks an array indexed by the feature's selector.
// A user set holds the registers from Settings to SettingsEnd.
constexpr uint32_t Settings = 0x51000000;
constexpr uint32_t Width = 0x51000000;
constexpr uint32_t Height = 0x51000004;
constexpr uint32_t OffsetX = 0x51000008;
constexpr uint32_t OffsetY = 0x5100000C;
constexpr uint32_t PixelFormat = 0x51000010;
constexpr uint32_t TestPattern = 0x51000014;     ///< a Picture
constexpr uint32_t AcquisitionMode = 0x51000018; ///< 0 Continuous, 1 SingleFrame, 2 MultiFrame
constexpr uint32_t AcquisitionFrameCount = 0x5100001C;
constexpr uint32_t AcquisitionFrameRate = 0x51000020; ///< a float
constexpr uint32_t AcquisitionFrameRateEnable = 0x51000024;
constexpr uint32_t ExposureTime = 0x51000028;  ///< a double, in microseconds
constexpr uint32_t GainRaw = 0x51000030;       ///< [4] All, Red, Green, Blue; Gain times 10
constexpr uint32_t TriggerMode = 0x51000040;   ///< [2] FrameStart, AcquisitionStart; 0 Off, 1 On
constexpr uint32_t TriggerSource = 0x51000048; ///< [2] 0 Software, 1 Line1, 2 Line2
constexpr uint32_t ChunkModeActive = 0x51000050;
constexpr uint32_t ChunkEnable = 0x51000054;       ///< [3] FrameID, Timestamp, ExposureTime
constexpr uint32_t EventNotification = 0x51000060; ///< [3] ExposureEnd, FrameTrigger, Test; 0 Off, 1 On
constexpr uint32_t BlackLevel = 0x5100006C;        ///< signed
constexpr uint32_t TimerDurationRaw = 0x51000070;  ///< 8 bytes, signed
constexpr uint32_t LineInverter = 0x51000078;      ///< [2] Line1, Line2
constexpr uint32_t LutValues = 0x51000080;         ///< [16] LUTValue by LUTIndex, and all of them as LUTValueAll
constexpr uint32_t Gamma = 0x510000C0;             ///< a double
constexpr uint32_t Brightness = 0x510000C8;        ///< 0 to 100
constexpr uint32_t Contrast = 0x510000CC;          ///< 0 to 100
constexpr uint32_t ReverseX = 0x510000D0;
constexpr uint32_t ReverseY = 0x510000D4;
constexpr uint32_t SettingsEnd = 0x510000E0;

constexpr uint32_t GainSelector = 0x51000100;
constexpr uint32_t TriggerSelector = 0x51000104;
constexpr uint32_t ChunkSelector = 0x51000108;
constexpr uint32_t EventSelector = 0x5100010C;
constexpr uint32_t LineSelector = 0x51000110;
constexpr uint32_t UserSetSelector = 0x51000114; ///< 0 Default, 1 UserSet1, 2 UserSet2
constexpr uint32_t UserSetDefault = 0x51000118;
constexpr uint32_t ThroughputLimit = 0x5100011C; ///< DeviceLinkThroughputLimit, in bytes a second; 0 for none

// Read-only.
constexpr uint32_t SensorWidth = 0x51000200;
constexpr uint32_t SensorHeight = 0x51000204;
constexpr uint32_t PayloadSize = 0x51000208;
constexpr uint32_t DeviceScanType = 0x5100020C;    ///< 0 Areascan, 1 Linescan
constexpr uint32_t DeviceTemperature = 0x51000210; ///< a float
constexpr uint32_t AcquisitionStatus = 0x51000214;

// Commands: written with 1, read as 0.
constexpr uint32_t AcquisitionStart = 0x51000300;
constexpr uint32_t AcquisitionStop = 0x51000304;
constexpr uint32_t UserSetLoad = 0x51000308;
constexpr uint32_t UserSetSave = 0x5100030C;
constexpr uint32_t DeviceReset = 0x51000310;
constexpr uint32_t TestEventGenerate = 0x51000314;

// The features of Sequencer.xml. A set holds the size, the offsets, ExposureTime, BlackLevel and the balance ratios.
constexpr uint32_t SequencerMode = 0x51000400;
constexpr uint32_t SequencerConfigurationMode = 0x51000404;
constexpr uint32_t SequencerSetSelector = 0x51000408;
constexpr uint32_t SequencerSetLoad = 0x5100040C;
constexpr uint32_t SequencerSetSave = 0x51000410;
constexpr uint32_t BalanceRatioSelector = 0x51000414;
constexpr uint32_t BalanceRatio = 0x51000418;  ///< [3] Red, Green, Blue; floats
constexpr uint32_t SequencerSets = 0x51000440; ///< hidden from the host
constexpr uint32_t SequencerSetSize = 0x40;
constexpr uint32_t SequencerSetCount = 3;

// The window to the serial port.
constexpr uint32_t Window = 0xEFF00000;
constexpr uint32_t WindowSize = 532;
constexpr uint32_t WindowTotalCount = 0xEFFFFC74; ///< the bytes of the whole transfer
constexpr uint32_t WindowDataType = 0xEFFFFC7C;
constexpr uint32_t WindowPieceCount = 0xEFFFFC80; ///< the bytes that the last access to the window moved
constexpr uint32_t UartCapacity = 2048;

// The maker's own.
constexpr uint32_t TriggerSoftware = 0x4E05C188;
constexpr uint32_t OtherCommands[] = {0x4E05C18C, 0x2200011C, 0x22000164}; ///< accepted, without effect
constexpr uint32_t UserData = 0xEFFF4000;                                  ///< UserDataSize bytes
constexpr uint32_t UserDataSize = 32768;
constexpr uint32_t UserDataCommit = 0xEFFFFC8C; ///< what is committed survives a restart
constexpr uint32_t UpgradeFinish = 0xEFFFFFC4;  ///< the host has seen the end
/// A write of the file's length opens a transfer that the host pushes, as a camera behind a capture card takes it: the
/// camera answers from the port of its file transfers, and the host sends the pieces there. Each answer is the count
/// of bytes taken so far (u32).
constexpr uint32_t UpgradeTransfer = 0xEFFFFFC8;
constexpr uint32_t UpgradeAccess = 0xEFFFFFE4; ///< takes only the fold of the serial number, which unlocks the command
constexpr uint32_t UpgradeProgress = 0xEFFFFFE8; ///< percent << 8 | an UpgradeState
constexpr uint32_t UpgradeServer = 0xEFFFFFEC;   ///< 16 bytes: the TFTP server's dotted address
constexpr uint32_t UpgradeCommand = 0xEFFFFFFC;  ///< 1 starts

constexpr uint32_t Spare = 0x52000000; ///< free for Camera::define
constexpr uint32_t Description = 0x7A000000;

} // namespace Reg

namespace UpgradeState {
constexpr uint8_t Finished = 0;
constexpr uint8_t Running = 4;
constexpr uint8_t Failed = 8; ///< the transfer broke off
} // namespace UpgradeState

/// Bits of the bootstrap registers.
namespace Bit {
constexpr uint32_t ExclusiveAccess = 0x00000001;  ///< Privilege
constexpr uint32_t ControlAccess = 0x00000002;    ///< Privilege
constexpr uint32_t PersistentIp = 0x00000001;     ///< IpConfiguration
constexpr uint32_t HeartbeatDisable = 0x00000001; ///< ControlConfiguration
constexpr uint32_t ExtendedIds = 0x40000000;      ///< StreamConfiguration
constexpr uint32_t FireTestPacket = 0x80000000;   ///< StreamPacketSize
constexpr uint32_t DoNotFragment = 0x40000000;    ///< StreamPacketSize
constexpr uint32_t TimestampReset = 0x00000001;   ///< TimestampControl
constexpr uint32_t TimestampLatch = 0x00000002;   ///< TimestampControl
} // namespace Bit

} // namespace Sim
