// The library's own CameraLink serial library, "libclserVsp.so": the standard twelve functions over the tty devices
// that the machine's settings name. It is loaded at run time and links nothing of the library but its settings.

#include "platform/ClSerial.h"
#include "platform/Settings.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace ClSerial = Korva::Platform::ClSerial;
namespace Error = ClSerial::Error;
using Korva::Platform::Settings;

namespace {

/// "identifier = device path", one line per port, in the order of their indices.
constexpr const char* PortsKey = "Software/BQX/CameraLink/clserVsp/Ports";
constexpr const char* ManufacturerName = "QXSDK";
constexpr unsigned int AllRates = 0xFF;

struct Port {
    int fd;
};

struct PortEntry {
    std::string identifier;
    std::string path;
};

std::vector<PortEntry> configuredPorts()
{
    std::vector<PortEntry> ports;
    for (auto& [identifier, path] : Settings::read().values(PortsKey))
        ports.push_back({identifier, path});
    return ports;
}

speed_t speedOf(unsigned int rate)
{
    switch (rate) {
    case ClSerial::BaudRate::Baud9600: return B9600;
    case ClSerial::BaudRate::Baud19200: return B19200;
    case ClSerial::BaudRate::Baud38400: return B38400;
    case ClSerial::BaudRate::Baud57600: return B57600;
    case ClSerial::BaudRate::Baud115200: return B115200;
    case ClSerial::BaudRate::Baud230400: return B230400;
    case ClSerial::BaudRate::Baud460800: return B460800;
    case ClSerial::BaudRate::Baud921600: return B921600;
    default: return B0;
    }
}

/// Raw bytes, 8 data bits, no parity, one stop bit, no flow control: the line of the standard.
bool setLine(int fd, speed_t speed)
{
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        return false;
    ::cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cflag &= ~(CSTOPB | CRTSCTS);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, speed);
    ::cfsetospeed(&line, speed);
    return ::tcsetattr(fd, TCSANOW, &line) == 0;
}

int copyText(const std::string& text, char* buffer, unsigned int* size)
{
    if (size == nullptr)
        return Error::InvalidReference;
    const unsigned int needed = static_cast<unsigned int>(text.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return Error::BufferTooSmall;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return Error::None;
}

enum class Wait { ready, timedOut, hungUp };

/// Waits for the descriptor until the deadline. A line whose other side is gone is always ready, and gives nothing.
Wait await(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready > 0)
            return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? Wait::hungUp : Wait::ready;
        if (ready == 0 || errno != EINTR)
            return Wait::timedOut;
    }
}

/// Reads what waits on a line that has hung up, at most `size` bytes: a device may answer and hang up at once.
unsigned long readWaiting(int fd, char* buffer, unsigned long size)
{
    unsigned long done = 0;
    while (done < size) {
        const ssize_t moved = ::read(fd, buffer + done, size - done);
        if (moved > 0)
            done += static_cast<unsigned long>(moved);
        else if (moved == 0 || errno != EINTR)
            break;
    }
    return done;
}

/// Moves all the bytes, in (POLLIN) or out (POLLOUT), within the time-out; on a failure `size` says how many went. A
/// line that has hung up ends the transfer at once, once the bytes that wait on it have been read: no more will come.
int transfer(void* serialRef, char* buffer, unsigned long* size, unsigned long timeout, short direction)
{
    auto* port = static_cast<Port*>(serialRef);
    if (port == nullptr || size == nullptr || (buffer == nullptr && *size > 0))
        return Error::InvalidReference;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    unsigned long done = 0;
    int result = Error::None;
    while (done < *size) {
        const ssize_t moved = direction == POLLIN ? ::read(port->fd, buffer + done, *size - done)
                                                  : ::write(port->fd, buffer + done, *size - done);
        if (moved > 0) {
            done += static_cast<unsigned long>(moved);
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        // A raw tty gives 0 bytes when none are there; one that is gone fails (EIO), or gives 0 bytes and is ready.
        if (moved < 0 && errno != EAGAIN) {
            result = Error::InvalidReference;
            break;
        }
        const Wait wait = await(port->fd, direction, deadline);
        if (wait == Wait::ready)
            continue;
        if (wait == Wait::hungUp && direction == POLLIN)
            done += readWaiting(port->fd, buffer + done, *size - done);
        if (done < *size)
            result = wait == Wait::hungUp ? Error::InvalidReference : Error::Timeout;
        break;
    }
    *size = done;
    return result;
}

[[maybe_unused]] const char* errorText(int code)
{
    switch (code) {
    case Error::None: return "No error";
    case Error::BufferTooSmall: return "Buffer too small";
    case Error::ManufacturerDoesNotExist: return "Manufacturer does not exist";
    case Error::PortInUse: return "Port in use";
    case Error::Timeout: return "Timeout";
    case Error::InvalidIndex: return "Invalid index";
    case Error::InvalidReference: return "Invalid reference";
    case Error::ErrorNotFound: return "Error not found";
    case Error::BaudRateNotSupported: return "Baud rate not supported";
    case Error::OutOfMemory: return "Out of memory";
    case Error::UnableToLoadLibrary: return "Unable to load library";
    case Error::FunctionNotFound: return "Function not found";
    default: return nullptr;
    }
}

} // namespace

#define CL_EXPORT extern "C" __attribute__((visibility("default")))

CL_EXPORT int clGetManufacturerInfo(char* manufacturerName, unsigned int* bufferSize, unsigned int* version)
{
    if (version == nullptr)
        return Error::InvalidReference;
    *version = ClSerial::LibraryVersion1_1;
    return copyText(ManufacturerName, manufacturerName, bufferSize);
}

CL_EXPORT int clGetNumSerialPorts(unsigned int* numSerialPorts)
try {
    if (numSerialPorts == nullptr)
        return Error::InvalidReference;
    *numSerialPorts = static_cast<unsigned int>(configuredPorts().size());
    return Error::None;
} catch (...) {
    return Error::OutOfMemory;
}

CL_EXPORT int clGetSerialPortIdentifier(unsigned int serialIndex, char* portId, unsigned int* bufferSize)
try {
    const std::vector<PortEntry> ports = configuredPorts();
    if (serialIndex >= ports.size())
        return Error::InvalidIndex;
    return copyText(ports[serialIndex].identifier, portId, bufferSize);
} catch (...) {
    return Error::OutOfMemory;
}

CL_EXPORT int clSerialInit(unsigned long serialIndex, void** serialRef)
try {
    if (serialRef == nullptr)
        return Error::InvalidReference;
    *serialRef = nullptr;
    const std::vector<PortEntry> ports = configuredPorts();
    if (serialIndex >= ports.size())
        return Error::InvalidIndex;
    const int fd = ::open(ports[serialIndex].path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY ? Error::PortInUse : Error::InvalidIndex;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Error::PortInUse;
    }
    if (!setLine(fd, B9600)) {
        ::close(fd);
        return Error::InvalidIndex;
    }
    ::tcflush(fd, TCIOFLUSH);
    *serialRef = new Port{fd};
    return Error::None;
} catch (...) {
    return Error::OutOfMemory;
}

CL_EXPORT void clSerialClose(void* serialRef)
{
    if (auto* port = static_cast<Port*>(serialRef)) {
        ::close(port->fd);
        delete port;
    }
}

CL_EXPORT int clSerialRead(void* serialRef, char* buffer, unsigned long* bufferSize, unsigned long serialTimeout)
{
    return transfer(serialRef, buffer, bufferSize, serialTimeout, POLLIN);
}

CL_EXPORT int clSerialWrite(void* serialRef, char* buffer, unsigned long* bufferSize, unsigned long serialTimeout)
{
    return transfer(serialRef, buffer, bufferSize, serialTimeout, POLLOUT);
}

CL_EXPORT int clGetNumBytesAvail(void* serialRef, unsigned int* numBytes)
{
    auto* port = static_cast<Port*>(serialRef);
    int count = 0;
    if (port == nullptr || numBytes == nullptr || ::ioctl(port->fd, FIONREAD, &count) != 0)
        return Error::InvalidReference;
    *numBytes = static_cast<unsigned int>(count);
    return Error::None;
}

CL_EXPORT int clFlushPort(void* serialRef)
{
    auto* port = static_cast<Port*>(serialRef);
    if (port == nullptr)
        return Error::InvalidReference;
    ::tcflush(port->fd, TCIOFLUSH);
    return Error::None;
}

CL_EXPORT int clGetSupportedBaudRates(void* serialRef, unsigned int* baudRates)
{
    if (serialRef == nullptr || baudRates == nullptr)
        return Error::InvalidReference;
    *baudRates = AllRates;
    return Error::None;
}

CL_EXPORT int clSetBaudRate(void* serialRef, unsigned int baudRate)
{
    auto* port = static_cast<Port*>(serialRef);
    if (port == nullptr)
        return Error::InvalidReference;
    const speed_t speed = speedOf(baudRate);
    if (speed == B0 || !setLine(port->fd, speed))
        return Error::BaudRateNotSupported;
    return Error::None;
}

// A build for tests leaves this one out, to be a library that the loader must refuse.
#ifndef QX_CLSER_INCOMPLETE
CL_EXPORT int clGetErrorText(int errorCode, char* errorText, unsigned int* errorTextSize)
try {
    const char* text = ::errorText(errorCode);
    if (text == nullptr)
        return Error::ErrorNotFound;
    return copyText(text, errorText, errorTextSize);
} catch (...) {
    return Error::OutOfMemory;
}
#endif
