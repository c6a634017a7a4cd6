/*
 * Receives one camera through the library's public calls, compares the pixels of complete frames
 * with the simulator's pattern and counts each frame as whole or wrong. The constructor opens the
 * camera, and grab() then either attaches a callback or starts a fetching thread; both ways end in
 * count(). Only the object for camera 0 runs discovery, and it does so for all cameras.
 */
#include "bench/stream/Source.h"
#include "sim/Picture.h"
#include "sim/Socket.h"

#include <qxsdk/iqx.h>

#include <ctime>
#include <stdexcept>
#include <thread>

namespace Bench {
namespace {

constexpr uint32_t fetchTimeoutMs = 1000;

void require(int result, const std::string& call)
{
    if (result != 0)
        throw std::runtime_error(call + " gave " + std::to_string(result));
}

/// On a busy machine the simulator may answer too late.
void discover(uint32_t cameras)
{
    IQX_DeviceList list{};
    // Stops once enough cameras are listed. Too few after five attempts is no error here; only a
    // failing call throws.
    for (int attempt = 0; attempt < 5 && list.count < cameras; ++attempt)
        require(IQX_EnumDevices(&list, IQX_INTERFACE_ALL), "IQX_EnumDevices");
}

// Counts only the calling thread's processor time, so waiting and other threads do not add to it.
int64_t threadCpuNanoseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1'000'000'000 + time.tv_nsec;
}

/// Does what an application does, with the library's default settings.
class LibrarySource final : public Source {
public:
    LibrarySource(Report& report, uint32_t camera) : m_report(report), m_camera(camera)
    {
        if (camera == 0)
            discover(report.cameraCount);
        // The simulated camera has the address just above that of the host interface it sends to.
        const std::string address = Sim::dotted(report.hostAddresses.at(camera) + 1);
        require(IQX_CreateHandle(&m_handle, IQX_BY_IP_ADDRESS, address.c_str()), "IQX_CreateHandle");
        require(IQX_Open(m_handle), "IQX_Open");
        require(IQX_SetIntFeatureValue(m_handle, "GevSCPSPacketSize", packetSize), "IQX_SetIntFeatureValue");
    }

    ~LibrarySource() override
    {
        // The counters are read while the camera is still open, and added up because all cameras
        // share one report. A joinable fetcher shows that grab() got as far as starting it.
        if (IQX_StreamStatisticsInfo counters;
            (m_fetcher.joinable() || m_report.byCallback) && IQX_GetStatisticsInfo(m_handle, &counters) == 0)
            m_report.assembledFrames += counters.gigeStatisticsInfo.imageReceived;
        m_fetcher.request_stop();
        IQX_Close(m_handle);
        // Assigning an empty jthread joins the old thread. That thread uses the handle until it
        // ends, so the handle may be destroyed only after this.
        m_fetcher = {};
        IQX_DestroyHandle(m_handle);
    }

    void grab() override
    {
        if (m_report.byCallback)
            require(IQX_AttachGrabbing(m_handle, &LibrarySource::takeFrame, this), "IQX_AttachGrabbing");
        require(IQX_StartGrabbing(m_handle), "IQX_StartGrabbing");
        // Only the driver takes this limit, and the value is its default.
        m_report.usesDriver = IQX_GIGE_SetMaxLostPacketNum(m_handle, 65536) == 0;
        if (!m_report.byCallback)
            m_fetcher = std::jthread([this](const std::stop_token& stop) { fetchUntil(stop); });
    }

private:
    void fetchUntil(const std::stop_token& stop)
    {
        IQX_Frame frame;
        while (!stop.stop_requested()) {
            // A timeout or failure just leads back to the stop test, so a quiet camera does not
            // end the loop.
            if (IQX_GetFrame(m_handle, &frame, fetchTimeoutMs) != 0)
                continue;
            // The pixels are compared before the frame goes back to the library.
            count(frame);
            IQX_ReleaseFrame(m_handle, &frame);
        }
    }

    static void takeFrame(IQX_Frame* frame, void* source) { static_cast<LibrarySource*>(source)->count(*frame); }

    void count(const IQX_Frame& frame)
    {
        // Taken before the pixels are compared, so that the check does not count as latency.
        m_report.lastArrival = Clock::now();
        ++(isRight(frame) ? m_report.wholeFrames : m_report.wrongFrames);
    }

    bool isRight(const IQX_Frame& frame)
    {
        const IQX_FrameInfo& info = frame.frameInfo;
        const int64_t before = threadCpuNanoseconds();
        // The order matters: status and size are tested before imageSize bytes of pixels are read.
        // A frame that fails either test is wrong without any comparison.
        const bool right = info.frameStatus == 0 && info.imageSize == m_report.frameSize &&
                           Sim::matchesPattern(info.blockID, frame.pData, info.imageSize, m_camera);
        // Kept as a sum of its own, so that the cost of checking can be told from the cost of
        // receiving.
        m_report.checkingNanoseconds += threadCpuNanoseconds() - before;
        return right;
    }

    Report& m_report;
    const uint32_t m_camera;
    IQX_HANDLE m_handle = nullptr;
    std::jthread m_fetcher;
};

} // namespace

std::unique_ptr<Source> openWithLibrary(Report& report, uint32_t camera)
{
    return std::make_unique<LibrarySource>(report, camera);
}

} // namespace Bench
