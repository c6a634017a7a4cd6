#include "e2e/IqxFixture.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace {

/// The library's log files and how long each was when the running test began: the process's log holds the lines of
/// every test before it too.
std::map<std::filesystem::path, uintmax_t> logFiles()
{
    std::map<std::filesystem::path, uintmax_t> sizes;
    const char* state = std::getenv("XDG_STATE_HOME");
    std::error_code error;
    if (state == nullptr || !std::filesystem::is_directory(std::filesystem::path(state) / "qxsdk", error))
        return sizes;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(state) / "qxsdk", error))
        sizes[entry.path()] = entry.file_size(error);
    return sizes;
}

std::map<std::filesystem::path, uintmax_t>& logAtTestStart()
{
    static std::map<std::filesystem::path, uintmax_t> sizes;
    return sizes;
}

class LogMark : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { logAtTestStart() = logFiles(); }
};

const bool logMarked = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new LogMark);
    return true;
}();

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
    std::string text;
    for (const auto& [file, size] : logFiles()) {
        const std::string content = readFile(file);
        const auto known = logAtTestStart().find(file);
        // A file that is new, or was started again, is this test's whole.
        const uintmax_t start = known == logAtTestStart().end() || known->second > size ? 0 : known->second;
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
