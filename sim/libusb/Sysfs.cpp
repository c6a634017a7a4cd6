// The kernel's device tree as the simulated host shows it: a folder for each device on the bus, with the files that
// the kernel gives everybody, whether or not they may open the device.

#include "sim/libusb/SimulatedHost.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>

namespace Sim {
namespace {

namespace fs = std::filesystem;
using Korva::Platform::UsbDeviceRecord;

constexpr size_t configurationValueOffset = 5;

/// A private folder, named by SYSFS_PATH from the load on, and removed at the exit of the process that made it.
class Tree {
public:
    Tree()
    {
        std::string pattern = (fs::temp_directory_path() / "qxsim-sysfs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_root = pattern;
        fs::create_directories(devices());
        ::setenv("SYSFS_PATH", m_root.c_str(), 1);
    }

    ~Tree()
    {
        std::error_code ignored;
        if (!m_root.empty() && ::getpid() == m_maker)
            fs::remove_all(m_root, ignored);
    }

    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    /// Makes the folders of the devices that are plugged in now, and removes those of the others.
    void show(const std::vector<UsbDeviceRecord>& records)
    {
        if (m_root.empty())
            return;
        const std::lock_guard lock(m_mutex);
        std::set<std::string> present;
        for (const UsbDeviceRecord& record : records) {
            present.insert(Korva::Platform::usbPortPath(record));
            showDevice(record);
        }
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(devices(), ignored))
            if (!present.contains(entry.path().filename().string()))
                fs::remove_all(entry.path(), ignored);
    }

private:
    fs::path devices() const { return fs::path(m_root) / "bus/usb/devices"; }

    static void writeText(const fs::path& file, const std::string& text) { std::ofstream(file) << text << '\n'; }

    /// A device seen first, or again at another address, gets a new folder, moved into place whole so that a reader
    /// never sees half of one.
    void showDevice(const UsbDeviceRecord& record) const
    {
        const fs::path folder = devices() / Korva::Platform::usbPortPath(record);
        const std::string address = std::to_string(record.address);
        std::ifstream shown(folder / "devnum");
        std::string shownAddress;
        if (std::getline(shown, shownAddress) && shownAddress == address)
            return;

        const fs::path made = folder.string() + ".new";
        std::error_code ignored;
        fs::remove_all(made, ignored);
        fs::create_directory(made);
        writeText(made / "busnum", std::to_string(record.bus));
        writeText(made / "devnum", address);
        writeText(made / "serial", record.serialNumber);
        writeText(made / "manufacturer", record.manufacturer);
        writeText(made / "product", record.product);
        const unsigned value =
            record.configuration.size() > configurationValueOffset ? record.configuration[configurationValueOffset] : 0;
        writeText(made / "bConfigurationValue", std::to_string(value));
        std::ofstream descriptors(made / "descriptors", std::ios::binary);
        for (const auto* bytes : {&record.deviceDescriptor, &record.configuration})
            descriptors.write(reinterpret_cast<const char*>(bytes->data()),
                              static_cast<std::streamsize>(bytes->size()));
        descriptors.close();
        fs::remove_all(folder, ignored);
        fs::rename(made, folder);
    }

    std::string m_root;
    const pid_t m_maker = ::getpid();
    std::mutex m_mutex;
};

Tree& tree()
{
    static Tree made;
    return made;
}

// At the load, before any thread of the program can read the environment.
[[maybe_unused]] const bool madeAtLoad = (tree(), true);

} // namespace

void showInSysfs(const std::vector<UsbDeviceRecord>& records)
{
    tree().show(records);
}

} // namespace Sim
