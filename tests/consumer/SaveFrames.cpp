// Saves three frames of the first camera by polling and three by callback, as polled/<block id> and called/<block id>.

#include <qxsdk/genicam/System.h>

#include <cstdio>
#include <future>
#include <string>

using namespace Korva::GenICam;

namespace {

constexpr int FramesEachWay = 3;

void save(const std::string& folder, const CFrame& frame)
{
    if (std::FILE* file = std::fopen((folder + std::to_string(frame.getBlockId())).c_str(), "wb")) {
        std::fwrite(frame.getImage(), 1, frame.getImageSize(), file);
        std::fclose(file);
    }
}

bool poll(IStreamSource& stream)
{
    for (int i = 0; i < FramesEachWay; ++i) {
        CFrame frame;
        if (!stream.getFrame(frame, 20000))
            return false;
        save("polled/", frame);
    }
    return true;
}

bool beCalled(IStreamSource& stream)
{
    int count = 0;
    std::promise<void> done;
    const IStreamSource::Proc onFrame = [&](const CFrame& frame) {
        if (count == FramesEachWay)
            return;
        save("called/", frame);
        if (++count == FramesEachWay)
            done.set_value();
    };
    if (!stream.attachGrabbing(onFrame))
        return false;
    done.get_future().wait();
    return stream.detachGrabbing(onFrame);
}

} // namespace

int main()
{
    CSystem::CameraList cameras;
    if (!CSystem::getInstance().discovery(cameras) || cameras.empty() || !cameras[0]->connect())
        return 1;
    const IStreamSourcePtr stream = CSystem::getInstance().createStreamSource(cameras[0]);
    if (!stream->startGrabbing() || !poll(*stream) || !beCalled(*stream))
        return 2;
    return stream->stopGrabbing() && cameras[0]->disConnect() ? 0 : 3;
}
