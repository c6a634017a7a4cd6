#include "e2e/IqxFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

/// The library's log files, by the file that each name holds, and how long each was when the running test began: the
/// process's log holds the lines of every test before it too. A rotation renames the files, and so the lines that a
/// file held before the test went on are known under its new name as well.
struct LogFile {
    std::filesystem::path path;
    uintmax_t size = 0;
};

std::map<ino_t, LogFile> logFiles()
{
    std::map<ino_t, LogFile> files;
    const char* state = std::getenv("XDG_STATE_HOME");
    std::error_code error;
    if (state == nullptr || !std::filesystem::is_directory(std::filesystem::path(state) / "qxsdk", error))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(state) / "qxsdk", error)) {
        struct stat status {};
        if (::stat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
            files[status.st_ino] = {entry.path(), static_cast<uintmax_t>(status.st_size)};
    }
    return files;
}

std::map<ino_t, LogFile>& logAtTestStart()
{
    static std::map<ino_t, LogFile> files;
    return files;
}

class LogMark : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { logAtTestStart() = logFiles(); }
};

const bool logMarked = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new LogMark);
    return true;
}();

/// 0 for the file that is written, N for the one that a rotation named name.N.ext: the higher, the older.
unsigned rotationOf(const std::filesystem::path& file)
{
    const std::string number = file.stem().extension().string();
    return number.size() > 1 ? static_cast<unsigned>(std::strtoul(number.c_str() + 1, nullptr, 10)) : 0;
}

void require(int result, const std::string& call)
{
    if (result != IQX_OK)
        throw std::runtime_error(call + " answered " + std::to_string(result));
}

} // namespace

IqxTest::~IqxTest()
{
    for (IQX_HANDLE made : m_handles)
        IQX_DestroyHandle(made);
    // The level is the process's: a test that changes it would otherwise change what every later test logs.
    IQX_ModifyLogLevel(IQX_LOG_INFO);
}

IQX_DeviceList IqxTest::enumerate(size_t count)
{
    IQX_DeviceList list;
    const bool found = eventually([&] {
        require(IQX_EnumDevices(&list, IQX_INTERFACE_GIGE), "IQX_EnumDevices");
        return list.count >= count;
    });
    if (!found)
        throw std::runtime_error("too few cameras were found");
    return list;
}

void IqxTest::create(Sim::CameraConfig config)
{
    m_camera = &rig.addCamera(std::move(config));
    enumerate(m_handles.size() + 1);
    const std::string key = m_camera->config().vendor + ":" + m_camera->config().serialNumber;
    require(IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, key.c_str()), "IQX_CreateHandle");
    m_handles.push_back(handle);
}

void IqxTest::open(Sim::CameraConfig config)
{
    create(std::move(config));
    require(IQX_Open(handle), "IQX_Open");
}

testing::AssertionResult IqxTest::grabsExactFrames(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        IQX_Frame frame{.frameInfo = {.reserved = {1}}, .reserved = {2}};
        if (const int result = IQX_GetFrame(handle, &frame, GenerousMs); result != IQX_OK)
            return testing::AssertionFailure() << "IQX_GetFrame answered " << result;
        const bool exact = isExact(frame);
        EXPECT_TRUE(frame.frameInfo.reserved[0] == 1 && frame.reserved[0] == 2) << "reserved words were written";
        require(IQX_ReleaseFrame(handle, &frame), "IQX_ReleaseFrame");
        if (!exact)
            return testing::AssertionFailure() << "block " << frame.frameInfo.blockID << " differs";
    }
    return testing::AssertionSuccess();
}

bool isExact(const IQX_Frame& frame)
{
    const IQX_FrameInfo& info = frame.frameInfo;
    const size_t size = size_t{info.imageWidth} * info.imageHeight * Sim::Pixel::bits(info.imagePixelFormat) / 8;
    return info.frameStatus == 0 && info.imageSize >= size && Sim::matchesPattern(info.blockID, frame.pData, size);
}

std::string libraryLog()
{
    // Oldest first, as the rotation names them: the lines come in the order in which they were written.
    std::vector<std::pair<std::filesystem::path, size_t>> parts;
    for (const auto& [file, now] : logFiles()) {
        const auto known = logAtTestStart().find(file);
        // A file that is new, or was started again, is this test's whole.
        const uintmax_t start =
            known == logAtTestStart().end() || known->second.size > now.size ? 0 : known->second.size;
        parts.emplace_back(now.path, start);
    }
    std::ranges::sort(parts, std::ranges::greater{}, [](const auto& part) { return rotationOf(part.first); });
    std::string text;
    for (const auto& [path, start] : parts) {
        const std::string content = readFile(path);
        text += content.substr(std::min<size_t>(start, content.size()));
    }
    return text;
}

void FrameCounter::onFrame(IQX_Frame* frame, void* counter)
{
    auto& self = *static_cast<FrameCounter*>(counter);
    ++(isExact(*frame) ? self.exact : self.wrong);
}

bool FrameCounter::getsMore(unsigned count) const
{
    return eventually([this, wanted = exact + count] { return exact >= wanted; }) && wrong == 0;
}
