/*
 * Loads the CameraLink serial library, offers its functions as pointers in one object for the
 * whole process, and wraps an open port in an object that closes it. Opening a port and listing
 * the ports both call LoadDll() first; the methods of an open port rely on that load and call the
 * pointers without a test. Ports therefore have to be destroyed before UnLoadDll(), which sets the
 * pointers to null. Loading, the baud rates and the chosen folder each have their own lock.
 */
#include "transport/common/ClserProxy.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>

namespace Korva::KRGenTL {

namespace {

// Without a chosen folder, ownFolder() decides. The mutex is separate from the proxy's, as the
// static setter works without the proxy.
struct LibraryFolder {
    std::mutex mutex;
    std::optional<std::string> chosen;
};

LibraryFolder& libraryFolder()
{
    static NeverDestroyed<LibraryFolder> folder;
    return *folder;
}

/// The folder of the file that holds this code: libQXSDK.so, or a program that links the library in.
std::string ownFolder()
{
    // Asks the dynamic linker which loaded file contains this function's address:
    // /opt/app/libQXSDK.so gives /opt/app. For a program, the name can be the one it was started
    // with, such as ./tool, whose relative folder libraryPath() turns down.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

std::string libraryPath()
{
    LibraryFolder& folder = libraryFolder();
    const std::lock_guard lock(folder.mutex);
    // A chosen folder replaces the default entirely; the library is not looked for in the second
    // place when the first lacks it.
    const std::filesystem::path base = folder.chosen ? *folder.chosen : ownFolder();
    // A relative folder would depend on the working directory, which is what loading from here avoids.
    if (!base.is_absolute())
        return {};
    return (base / ClserProxy::LibraryName).string();
}

// The function's type comes from the destination pointer alone. The look-up goes by name and
// cannot detect a signature that differs from the declared one.
template <typename Function>
bool resolve(const Platform::SharedLibrary& library, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(library.symbol(name));
    if (function == nullptr)
        QX_LOG_ERROR("GetProcAddress failed! func=[%s]", name);
    return function != nullptr;
}

} // namespace

ClserProxy& ClserProxy::getInstance()
{
    static NeverDestroyed<ClserProxy> proxy;
    return *proxy;
}

// Takes effect at the next LoadDll() that really loads; a library that is already loaded stays in
// use.
void ClserProxy::setLibraryFolder(std::string folder)
{
    LibraryFolder& chosen = libraryFolder();
    const std::lock_guard lock(chosen.mutex);
    chosen.chosen = std::move(folder);
}

bool ClserProxy::LoadDll()
{
    const std::lock_guard lock(m_loadMutex);
    // Tested under the lock, so that of two threads arriving together the second finds the library
    // loaded and does not load it again.
    if (isLoaded())
        return true;
    const std::string path = libraryPath();
    Platform::SharedLibrary library(path.c_str());
    if (!library) {
        QX_LOG_ERROR("LoadLibrary failed! LastError=[0x%x]", static_cast<unsigned>(errno));
        QX_LOG_ERROR("serial library path=[%s]", path.c_str());
        return false;
    }
    // The chain stops at the first missing name: the log shows that one alone, and the pointers
    // before it are already set.
    const bool all =
        resolve(library, clFlushPort, "clFlushPort") && resolve(library, clSerialInit, "clSerialInit") &&
        resolve(library, clGetManufacturerInfo, "clGetManufacturerInfo") &&
        resolve(library, clSerialRead, "clSerialRead") && resolve(library, clSerialWrite, "clSerialWrite") &&
        resolve(library, clSerialClose, "clSerialClose") &&
        resolve(library, clGetNumSerialPorts, "clGetNumSerialPorts") &&
        resolve(library, clGetSerialPortIdentifier, "clGetSerialPortIdentifier") &&
        resolve(library, clGetNumBytesAvail, "clGetNumBytesAvail") &&
        resolve(library, clGetSupportedBaudRates, "clGetSupportedBaudRates") &&
        resolve(library, clSetBaudRate, "clSetBaudRate") && resolve(library, clGetErrorText, "clGetErrorText");
    if (!all) {
        QX_LOG_ERROR("GetProcAddress failed! LastError=[0x%x]", static_cast<unsigned>(errno));
        // The library is unloaded with `library`: none of its functions may stay behind.
        forgetFunctions();
        return false;
    }
    // The member has to take the library over, since the local one would unload it on return and
    // leave the pointers dangling.
    m_library = std::move(library);
    // Set last, with release order, to pair with the acquire in isLoaded(): a thread that reads
    // true also sees the resolved pointers.
    m_bLoaded.store(true, std::memory_order_release);
    return true;
}

void ClserProxy::UnLoadDll()
{
    const std::lock_guard lock(m_loadMutex);
    if (!isLoaded()) {
        QX_LOG_INFO("clserQX.dll not loaded.");
        return;
    }
    // The reverse of loading: first the flag, then the pointers, and the library last, so that no
    // pointer outlives the code it leads to. The lock holds off other loads and unloads, not calls
    // already running through the pointers.
    m_bLoaded.store(false, std::memory_order_release);
    forgetFunctions();
    m_library = {};
}

// Called with m_loadMutex held. It has to cover each function that LoadDll() resolves, so a
// function added there needs its line here.
void ClserProxy::forgetFunctions()
{
    clFlushPort = nullptr;
    clGetManufacturerInfo = nullptr;
    clSerialInit = nullptr;
    clGetNumSerialPorts = nullptr;
    clSerialRead = nullptr;
    clSerialWrite = nullptr;
    clSerialClose = nullptr;
    clGetSerialPortIdentifier = nullptr;
    clGetNumBytesAvail = nullptr;
    clGetSupportedBaudRates = nullptr;
    clSetBaudRate = nullptr;
    clGetErrorText = nullptr;
}

// Only remembers the rate; the port itself is set by CSerialPort::setBaudRate(), which does not
// record anything here.
void ClserProxy::setPortBaudRate(const std::string& portId, uint32_t rate)
{
    if (portId.empty())
        return;
    const std::lock_guard lock(m_proxyMutex);
    m_portBaudRates[portId] = rate;
}

uint32_t ClserProxy::getPortBaudRate(const std::string& portId) const
{
    const std::lock_guard lock(m_proxyMutex);
    const auto found = m_portBaudRates.find(portId);
    // A stored rate of 0 cannot be told from a port that was never set.
    return found != m_portBaudRates.end() ? found->second : 0;
}

std::unique_ptr<CSerialPort> CSerialPort::open(uint32_t index, int& error, bool* noHandle)
{
    ClserProxy& proxy = ClserProxy::getInstance();
    if (!proxy.LoadDll()) {
        error = Platform::ClSerial::Error::UnableToLoadLibrary;
        return nullptr;
    }
    void* handle = nullptr;
    error = proxy.clSerialInit(index, &handle);
    // Has to come before the next step, which turns a success without a handle into an error. When
    // the library cannot be loaded, `noHandle` keeps the caller's value.
    if (noHandle != nullptr)
        *noHandle = error == 0 && handle == nullptr;
    if (error == 0 && handle == nullptr)
        error = Platform::ClSerial::Error::InvalidReference;
    if (error != 0) {
        // A handle that came along with an error is given back, as no object will exist to close
        // it.
        if (handle != nullptr)
            proxy.clSerialClose(handle);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<CSerialPort>(new CSerialPort(proxy, handle));
}

CSerialPort::~CSerialPort()
{
    m_proxy.clSerialClose(m_handle);
}

int32_t CSerialPort::write(Bytes bytes, std::chrono::milliseconds timeout)
{
    // Goes in as the number of bytes to send. What the library writes back is dropped; the result
    // code alone tells the outcome. The const_cast is there because the library's function takes a
    // non-const pointer.
    unsigned long size = bytes.size();
    return m_proxy.clSerialWrite(m_handle, reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())), &size,
                                 static_cast<unsigned long>(timeout.count()));
}

int32_t CSerialPort::read(MutableBytes buffer, std::chrono::milliseconds timeout)
{
    unsigned long size = buffer.size();
    return m_proxy.clSerialRead(m_handle, reinterpret_cast<char*>(buffer.data()), &size,
                                static_cast<unsigned long>(timeout.count()));
}

size_t CSerialPort::readSome(MutableBytes buffer, std::chrono::milliseconds wait)
{
    unsigned long size = buffer.size();
    m_proxy.clSerialRead(m_handle, reinterpret_cast<char*>(buffer.data()), &size,
                         static_cast<unsigned long>(wait.count()));
    // The count is held to the buffer, so that a caller who goes by it stays inside: 20 reported
    // for a buffer of 16 gives 16.
    return std::min<size_t>(size, buffer.size());
}

int CSerialPort::setBaudRate(uint32_t rate)
{
    return m_proxy.clSetBaudRate(m_handle, rate);
}

std::optional<uint32_t> CSerialPort::supportedBaudRates(int& error)
{
    unsigned int rates = 0;
    // `error` is assigned on success too, so an old code in the caller's variable does not
    // survive.
    if ((error = m_proxy.clGetSupportedBaudRates(m_handle, &rates)) != 0)
        return std::nullopt;
    return rates;
}

std::vector<std::string> serialPortIdentifiers()
{
    ClserProxy& proxy = ClserProxy::getInstance();
    std::vector<std::string> identifiers;
    unsigned int count = 0;
    if (!proxy.LoadDll() || proxy.clGetNumSerialPorts(&count) != 0)
        return identifiers;
    for (unsigned int index = 0; index < count; ++index) {
        char identifier[256] = "0";
        unsigned int size = sizeof identifier;
        // Stops instead of skipping, so that an identifier's position in the list stays equal to
        // its port index, the number that CSerialPort::open() takes. If index 2 fails, ports 0 and
        // 1 are returned.
        if (proxy.clGetSerialPortIdentifier(index, identifier, &size) != 0)
            break;
        identifier[sizeof identifier - 1] = '\0';
        identifiers.emplace_back(identifier);
    }
    return identifiers;
}

} // namespace Korva::KRGenTL
