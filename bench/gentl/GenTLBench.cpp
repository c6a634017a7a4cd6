// Small frames through the GenTL bridge, against the simulated producer's own acquisition loop on the same machine:
// the loop takes each buffer with EventGetData and queues it again, which is the least that any consumer does.
//
//     scripts/sandbox build/bench/gentl/GenTLBench [frames] [rounds]
//
// Rounds alternate, and the report gives the median of each and their ratio within the one run.
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "sim/gentl/SimProducer.h"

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

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const uint32_t frames = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string path = std::string(QX_BINARY_DIR) + "/sim/SimProducer.cti";
    void* producer = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (producer == nullptr) {
        std::fprintf(stderr, "%s does not load\n", path.c_str());
        return 1;
    }
    control<decltype(&SimProducer_reset)>(producer, "SimProducer_reset")();
    const auto ownLoop = control<decltype(&SimProducer_ownLoopRate)>(producer, "SimProducer_ownLoopRate");

    std::vector<double> own, bridge;
    for (int round = 0; round < rounds; ++round) {
        own.push_back(ownLoop(frames));
        bridge.push_back(throughBridge(path, frames));
    }
    const double ownRate = median(own), bridgeRate = median(bridge);
    std::printf("| GenTL, 64 x 48 Mono8, 8 buffers | producer's own loop %.0f frames/s | through IQX_GetFrame %.0f "
                "frames/s | ratio %.2f |\n",
                ownRate, bridgeRate, bridgeRate / ownRate);
    ::dlclose(producer);
    return 0;
}
