#include "soak/Resources.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

/// Only a sanitizer's run-time library has it.
extern "C" [[gnu::weak]] size_t __sanitizer_get_current_allocated_bytes();

namespace Soak {
namespace {

/// What the allocator and the caches of every stack may still gain after a first use of every call and fault, and the
/// code that is paged in as paths are first taken: a 15-minute run of every technology ends up at most about 200 KiB of
/// heap and 600 KiB of other memory above its start. A leak passes it within a long run.
constexpr size_t HeapSlackKiB = 2048;
constexpr size_t ResidentSlackKiB = 8192;
/// Threads that the library keeps for each device that it knows and that was subscribed to: one of each at most,
/// however often the device was found anew. A device whose old entry had gone, and whose new one had not yet been
/// subscribed to, when the first measure was taken, has one more at the second. The timers' pool keeps a worker for
/// each call that ran beside another, and a timer makes one call at a time: at most one for each camera's timer.
constexpr std::string_view PerDevice[] = {"cameraState", "streamEvtTransp", "[Pooled]"};

std::multiset<std::string> threadNames()
{
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(task.path() / "comm");
        if (std::string name; std::getline(file, name))
            names.insert(name);
    }
    return names;
}

/// A file by its name, anything else by its kind: "socket:[4711]" and "pipe:[815]" name an inode that says nothing
/// here, "anon_inode:[eventfd]" is kept.
std::string kindOf(const std::filesystem::path& target)
{
    if (target.is_absolute())
        return target.filename().string();
    const std::string text = target.string();
    const size_t inode = text.find(":[");
    if (inode != std::string::npos && inode + 2 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[inode + 2])))
        return text.substr(0, inode);
    return text;
}

std::multiset<std::string> descriptorKinds()
{
    std::multiset<std::string> kinds;
    for (const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(descriptor.path(), error);
        // The directory's own descriptor is gone once the listing ends.
        if (!error)
            kinds.insert(kindOf(target));
    }
    return kinds;
}

std::string counted(const std::multiset<std::string>& names)
{
    std::string text;
    for (auto name = names.begin(); name != names.end(); name = names.upper_bound(*name))
        text += (text.empty() ? "" : ", ") + std::to_string(names.count(*name)) + " " + *name;
    return text;
}

struct Resident {
    size_t heapKiB = 0;
    size_t elsewhereKiB = 0;
};

Resident residentMemory()
{
    malloc_trim(0);
    Resident resident;
    std::ifstream maps("/proc/self/smaps");
    bool inHeap = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.empty())
            continue;
        size_t kiB = 0;
        if (std::sscanf(line.c_str(), "Rss: %zu kB", &kiB) == 1)
            (inHeap ? resident.heapKiB : resident.elsewhereKiB) += kiB;
        else if (std::isxdigit(static_cast<unsigned char>(line.front())) && line.find('-') != std::string::npos)
            inHeap = line.ends_with(" [heap]");
    }
    return resident;
}

} // namespace

Resources Resources::measure()
{
    Resources now{.threads = threadNames(), .descriptors = descriptorKinds()};
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        now.heapKiB = __sanitizer_get_current_allocated_bytes() / 1024;
    } else {
        const struct mallinfo2 heap = mallinfo2();
        now.heapKiB = (heap.uordblks + heap.hblkhd) / 1024;
        const Resident resident = residentMemory();
        now.residentKiB = resident.elsewhereKiB;
        now.heapResidentKiB = resident.heapKiB;
    }
    return now;
}

bool Resources::areBackTo(const Resources& start, size_t devices) const
{
    const auto isPerDevice = [](const std::string& name) {
        return std::ranges::find(PerDevice, name) != std::end(PerDevice);
    };
    std::multiset<std::string> others;
    std::remove_copy_if(threads.begin(), threads.end(), std::inserter(others, others.end()), isPerDevice);
    const bool perDeviceAreBounded = std::ranges::all_of(PerDevice, [&](std::string_view name) {
        const std::string key(name);
        return threads.count(key) <= std::max(start.threads.count(key), devices);
    });
    return std::ranges::includes(start.threads, others) && perDeviceAreBounded &&
           descriptors.size() <= start.descriptors.size() && heapKiB <= start.heapKiB + HeapSlackKiB &&
           residentKiB <= start.residentKiB + ResidentSlackKiB;
}

std::string Resources::text() const
{
    using std::to_string;
    return to_string(threads.size()) + " threads (" + counted(threads) + "), " + to_string(descriptors.size()) +
           " descriptors (" + counted(descriptors) + "), " + to_string(heapKiB) + " KiB of heap" +
           (residentKiB == 0 ? ""
                             : " in " + to_string(heapResidentKiB) + " KiB resident, " + to_string(residentKiB) +
                                   " KiB resident besides");
}

} // namespace Soak
