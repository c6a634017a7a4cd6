// The kernel's device tree as the simulated host shows it: a folder for each device on the bus, with the files that
// the kernel gives everybody, whether or not they may open the device.

#include "sim/libusb/SimulatedHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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

    /// At the exit; a show that comes later does nothing.
    void remove()
    {
        const std::lock_guard lock(m_mutex);
        std::error_code ignored;
        if (!m_root.empty() && ::getpid() == m_maker)
            fs::remove_all(m_root, ignored);
        m_root.clear();
    }

    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    /// Makes the folders of the devices that are plugged in now, and removes those of the others.
    void show(const std::vector<UsbDeviceRecord>& records)
    {
        const std::lock_guard lock(m_mutex);
        if (m_root.empty())
            return;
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
        // Swapped in whole, so that a reader finds the old folder or the new one, never none.
        if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0)
            fs::remove_all(made, ignored);
        else
            fs::rename(made, folder);
    }

    std::string m_root; ///< guarded by m_mutex once the load is done
    const pid_t m_maker = ::getpid();
    std::mutex m_mutex;
};

/// Never destroyed: the host's threads may still show devices while the process exits, and only the folder goes then.
Tree& tree()
{
    static Tree& made = *new Tree;
    return made;
}

struct RemovedAtExit {
    ~RemovedAtExit() { tree().remove(); }
};

// At the load, before any thread of the program can read the environment.
[[maybe_unused]] const bool madeAtLoad = (tree(), true);
const RemovedAtExit removedAtExit;

} // namespace

void showInSysfs(const std::vector<UsbDeviceRecord>& records)
{
    tree().show(records);
}

} // namespace Sim
