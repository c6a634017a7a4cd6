// Small frames through the GenTL bridge, against the simulated producer's own acquisition loop on the same machine:
// the loop takes each buffer with EventGetData and queues it again, which is the least that any consumer does.
//
//     scripts/sandbox build/bench/GenTLBench [frames] [rounds]
//
// Rounds alternate, and the report gives the median rate of each and their ratio, with the lowest and the highest ratio
// of a round, within the one run. A second row splits the difference: the same loop driven from outside the
// producer, once with its own calls and once with the bridge's per-frame buffer questions, and no library at all.
#include "Rounds.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "sim/gentl/SimProducer.h"
#include "src/transport/gentl/GenTL.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char Key[] = "SimVendor:SN-GEV-0:SimIF_GEV_SimIF_GEV#dev0";

template <class Control>
Control control(void* producer, const char* name)
{
    auto* found = reinterpret_cast<Control>(::dlsym(producer, name));
    if (found == nullptr) {
        std::fprintf(stderr, "the producer has no %s\n", name);
        std::exit(1);
    }
    return found;
}

double throughBridge(const std::string& path, uint32_t frames)
{
    Korva::GenICam::CSystem::CameraList cameras;
    Korva::GenICam::CSystem::getInstance().discoveryByGenTL(cameras, path.c_str());
    IQX_HANDLE handle = nullptr;
    if (IQX_CreateHandle(&handle, IQX_BY_CAMERA_KEY, Key) != IQX_OK || IQX_Open(handle) != IQX_OK ||
        IQX_StartGrabbing(handle) != IQX_OK) {
        std::fprintf(stderr, "the bridge did not start\n");
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    uint32_t taken = 0;
    for (; taken < frames; ++taken) {
        IQX_Frame frame = {};
        if (IQX_GetFrame(handle, &frame, 1000) != IQX_OK)
            break;
        IQX_ReleaseFrame(handle, &frame);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    IQX_StopGrabbing(handle);
    IQX_DestroyHandle(handle);
    // Unloads the producer, so that its own loop may open it again.
    Korva::GenICam::CSystem::getInstance().discoveryByGenTL(cameras, "");
    return taken / elapsed.count();
}

/// The producer's entries that a bare acquisition loop needs.
struct Entries {
    GenTL::PGCInitLib GCInitLib;
    GenTL::PGCCloseLib GCCloseLib;
    GenTL::PTLOpen TLOpen;
    GenTL::PTLClose TLClose;
    GenTL::PTLUpdateInterfaceList TLUpdateInterfaceList;
    GenTL::PTLGetInterfaceID TLGetInterfaceID;
    GenTL::PTLOpenInterface TLOpenInterface;
    GenTL::PIFClose IFClose;
    GenTL::PIFUpdateDeviceList IFUpdateDeviceList;
    GenTL::PIFGetDeviceID IFGetDeviceID;
    GenTL::PIFOpenDevice IFOpenDevice;
    GenTL::PDevOpenDataStream DevOpenDataStream;
    GenTL::PDevClose DevClose;
    GenTL::PGCRegisterEvent GCRegisterEvent;
    GenTL::PGCUnregisterEvent GCUnregisterEvent;
    GenTL::PDSGetInfo DSGetInfo;
    GenTL::PDSAllocAndAnnounceBuffer DSAllocAndAnnounceBuffer;
    GenTL::PDSQueueBuffer DSQueueBuffer;
    GenTL::PDSStartAcquisition DSStartAcquisition;
    GenTL::PDSStopAcquisition DSStopAcquisition;
    GenTL::PDSFlushQueue DSFlushQueue;
    GenTL::PDSRevokeBuffer DSRevokeBuffer;
    GenTL::PDSGetBufferInfo DSGetBufferInfo;
    GenTL::PDSClose DSClose;
    GenTL::PEventGetData EventGetData;

    explicit Entries(void* producer)
#define QX_ENTRY(name) name(control<GenTL::P##name>(producer, #name))
        : QX_ENTRY(GCInitLib), QX_ENTRY(GCCloseLib), QX_ENTRY(TLOpen), QX_ENTRY(TLClose),
          QX_ENTRY(TLUpdateInterfaceList), QX_ENTRY(TLGetInterfaceID), QX_ENTRY(TLOpenInterface), QX_ENTRY(IFClose),
          QX_ENTRY(IFUpdateDeviceList), QX_ENTRY(IFGetDeviceID), QX_ENTRY(IFOpenDevice), QX_ENTRY(DevOpenDataStream),
          QX_ENTRY(DevClose), QX_ENTRY(GCRegisterEvent), QX_ENTRY(GCUnregisterEvent), QX_ENTRY(DSGetInfo),
          QX_ENTRY(DSAllocAndAnnounceBuffer), QX_ENTRY(DSQueueBuffer), QX_ENTRY(DSStartAcquisition),
          QX_ENTRY(DSStopAcquisition), QX_ENTRY(DSFlushQueue), QX_ENTRY(DSRevokeBuffer), QX_ENTRY(DSGetBufferInfo),
          QX_ENTRY(DSClose), QX_ENTRY(EventGetData)
#undef QX_ENTRY
    {}
};

/// What the bridge asks of every frame, in its order.
constexpr GenTL::BUFFER_INFO_CMD BridgeQuestions[] = {
    GenTL::BUFFER_INFO_TIMESTAMP_NS, GenTL::BUFFER_INFO_FRAMEID,  GenTL::BUFFER_INFO_PAYLOADTYPE,
    GenTL::BUFFER_INFO_SIZE_FILLED,  GenTL::BUFFER_INFO_WIDTH,    GenTL::BUFFER_INFO_HEIGHT,
    GenTL::BUFFER_INFO_XPADDING,     GenTL::BUFFER_INFO_YPADDING, GenTL::BUFFER_INFO_PIXELFORMAT,
    GenTL::BUFFER_INFO_IS_INCOMPLETE};

/// The producer's own loop, run from outside it: with `bridgeQuestions` each frame is asked what the bridge asks
/// instead of its base alone.
double bareLoop(const Entries& entry, uint32_t frames, bool bridgeQuestions)
{
    using namespace GenTL;
    TL_HANDLE system = nullptr;
    IF_HANDLE interface = nullptr;
    DEV_HANDLE device = nullptr;
    DS_HANDLE stream = nullptr;
    EVENT_HANDLE event = nullptr;
    BUFFER_HANDLE buffers[8] = {};
    char id[128] = {};
    size_t size = sizeof id;
    double rate = 0;
    if (entry.GCInitLib() != GC_ERR_SUCCESS || entry.TLOpen(&system) != GC_ERR_SUCCESS)
        return 0;
    entry.TLUpdateInterfaceList(system, nullptr, 500);
    if (entry.TLGetInterfaceID(system, 0, id, &size) == GC_ERR_SUCCESS &&
        entry.TLOpenInterface(system, id, &interface) == GC_ERR_SUCCESS) {
        entry.IFUpdateDeviceList(interface, nullptr, 500);
        size = sizeof id;
        if (entry.IFGetDeviceID(interface, 0, id, &size) == GC_ERR_SUCCESS &&
            entry.IFOpenDevice(interface, id, DEVICE_ACCESS_CONTROL, &device) == GC_ERR_SUCCESS &&
            entry.DevOpenDataStream(device, "Stream0", &stream) == GC_ERR_SUCCESS &&
            entry.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event) == GC_ERR_SUCCESS) {
            size_t payload = 0, payloadSize = sizeof payload;
            entry.DSGetInfo(stream, STREAM_INFO_PAYLOAD_SIZE, nullptr, &payload, &payloadSize);
            for (BUFFER_HANDLE& buffer : buffers) {
                entry.DSAllocAndAnnounceBuffer(stream, payload, stream, &buffer);
                entry.DSQueueBuffer(stream, buffer);
            }
            entry.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
            const auto start = std::chrono::steady_clock::now();
            uint32_t taken = 0;
            for (; taken < frames; ++taken) {
                EVENT_NEW_BUFFER_DATA data = {};
                size_t dataSize = sizeof data;
                if (entry.EventGetData(event, &data, &dataSize, 1000) != GC_ERR_SUCCESS)
                    break;
                if (bridgeQuestions) {
                    for (const BUFFER_INFO_CMD question : BridgeQuestions) {
                        uint64_t value = 0;
                        size_t valueSize = sizeof value;
                        entry.DSGetBufferInfo(stream, data.BufferHandle, question, nullptr, &value, &valueSize);
                    }
                } else {
                    void* base = nullptr;
                    size_t baseSize = sizeof base;
                    entry.DSGetBufferInfo(stream, data.BufferHandle, BUFFER_INFO_BASE, nullptr, &base, &baseSize);
                }
                entry.DSQueueBuffer(stream, data.BufferHandle);
            }
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            rate = taken / elapsed.count();
            entry.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
            entry.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
            for (BUFFER_HANDLE buffer : buffers)
                entry.DSRevokeBuffer(stream, buffer, nullptr, nullptr);
            entry.GCUnregisterEvent(stream, EVENT_NEW_BUFFER);
            entry.DSClose(stream);
        }
        if (device != nullptr)
            entry.DevClose(device);
        entry.IFClose(interface);
    }
    entry.TLClose(system);
    entry.GCCloseLib();
    return rate;
}

} // namespace

int main(int argc, char** argv)
{
    // Whether the producer's thread and the consumer share a processor decides a loop's rate more than anything
    // measured here, and the scheduler changes its mind within tens of milliseconds: so many long rounds.
    const Rounds arguments(argc, argv, 100000, 9);
    const auto frames = static_cast<uint32_t>(arguments.frames);
    const std::string path = std::string(QX_BINARY_DIR) + "/sim/SimProducer.cti";
    void* producer = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (producer == nullptr) {
        std::fprintf(stderr, "%s does not load\n", path.c_str());
        return 1;
    }
    control<decltype(&SimProducer_reset)>(producer, "SimProducer_reset")();
    const auto ownLoop = control<decltype(&SimProducer_ownLoopRate)>(producer, "SimProducer_ownLoopRate");

    const Entries entries(producer);

    std::vector<double> own, bridge, outside, asked, ratios;
    for (int round = 0; round < arguments.count; ++round) {
        own.push_back(ownLoop(frames));
        bridge.push_back(throughBridge(path, frames));
        outside.push_back(bareLoop(entries, frames, false));
        asked.push_back(bareLoop(entries, frames, true));
        ratios.push_back(bridge.back() / own.back());
        std::printf("round %d: producer's own loop %.0f frames/s, through IQX_GetFrame %.0f frames/s, ratio %.2f\n",
                    round + 1, own.back(), bridge.back(), ratios.back());
    }
    // A loop runs at one of two rates, as its two threads share a processor or not, and which it gets varies from
    // round to round: the medians compare the rate that each loop mostly got, where a round's own ratio may compare a
    // slow loop with a fast one. The rounds' ratios give the spread.
    const double ownRate = median(own), bridgeRate = median(bridge);
    const auto [lowest, highest] = std::ranges::minmax(ratios);
    std::printf("| GenTL, 64 x 48 Mono8, 8 buffers | producer's own loop %.0f frames/s | through IQX_GetFrame %.0f "
                "frames/s | ratio %.2f (rounds %.2f to %.2f) |\n",
                ownRate, bridgeRate, bridgeRate / ownRate, lowest, highest);
    const double outsideRate = median(outside), askedRate = median(asked);
    std::printf("| same loop from outside the producer | own calls %.0f frames/s (%.2f) | with the bridge's ten "
                "buffer questions %.0f frames/s (%.2f) |\n",
                outsideRate, outsideRate / ownRate, askedRate, askedRate / ownRate);
    ::dlclose(producer);
    return 0;
}
