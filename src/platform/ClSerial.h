#pragma once

/// The standard CameraLink serial interface: the twelve functions that a serial library exports, their codes and
/// their baud rates, as the CameraLink standard gives them.
namespace Korva::Platform::ClSerial {

using SerialInit = int (*)(unsigned long serialIndex, void** serialRef);
using SerialRead = int (*)(void* serialRef, char* buffer, unsigned long* bufferSize, unsigned long timeout);
using SerialWrite = int (*)(void* serialRef, char* buffer, unsigned long* bufferSize, unsigned long timeout);
using SerialClose = void (*)(void* serialRef);
using GetManufacturerInfo = int (*)(char* manufacturerName, unsigned int* bufferSize, unsigned int* version);
using GetNumSerialPorts = int (*)(unsigned int* numSerialPorts);
using GetSerialPortIdentifier = int (*)(unsigned int serialIndex, char* portId, unsigned int* bufferSize);
using GetNumBytesAvail = int (*)(void* serialRef, unsigned int* numBytes);
using FlushPort = int (*)(void* serialRef);
using GetSupportedBaudRates = int (*)(void* serialRef, unsigned int* baudRates);
using SetBaudRate = int (*)(void* serialRef, unsigned int baudRate);
using GetErrorText = int (*)(int errorCode, char* errorText, unsigned int* errorTextSize);

namespace Error {
inline constexpr int None = 0;
inline constexpr int BufferTooSmall = -10001;
inline constexpr int ManufacturerDoesNotExist = -10002;
inline constexpr int PortInUse = -10003;
inline constexpr int Timeout = -10004;
inline constexpr int InvalidIndex = -10005;
inline constexpr int InvalidReference = -10006;
inline constexpr int ErrorNotFound = -10007;
inline constexpr int BaudRateNotSupported = -10008;
inline constexpr int OutOfMemory = -10009;
inline constexpr int UnableToLoadLibrary = -10098;
inline constexpr int FunctionNotFound = -10099;
} // namespace Error

/// One bit per rate.
namespace BaudRate {
inline constexpr unsigned int Baud9600 = 0x01;
inline constexpr unsigned int Baud19200 = 0x02;
inline constexpr unsigned int Baud38400 = 0x04;
inline constexpr unsigned int Baud57600 = 0x08;
inline constexpr unsigned int Baud115200 = 0x10;
inline constexpr unsigned int Baud230400 = 0x20;
inline constexpr unsigned int Baud460800 = 0x40;
inline constexpr unsigned int Baud921600 = 0x80;
} // namespace BaudRate

/// The rate in baud of one bit; 0 for any other value.
constexpr unsigned int baudOf(unsigned int rate)
{
    constexpr unsigned int bauds[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (unsigned int bit = 0; bit < 8; ++bit)
        if (rate == 1u << bit)
            return bauds[bit];
    return 0;
}

/// The version that clGetManufacturerInfo reports for a library of the standard's version 1.1.
inline constexpr unsigned int LibraryVersion1_1 = 3;

} // namespace Korva::Platform::ClSerial
