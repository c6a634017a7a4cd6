#include <qxsdk/genicam/System.h>

#include <cstdio>

using namespace Korva::GenICam;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gentl PRODUCER.cti\n");
        return 2;
    }
    CSystem::CameraList cameras;
    CSystem::getInstance().discoveryByGenTL(cameras, argv[1]);
    for (const ICameraPtr& camera : cameras)
        std::printf("%s: %s %s\n", camera->getKey(), camera->getVendorName(), camera->getModelName());
    if (cameras.empty())
        std::fprintf(stderr, "No camera found; the log says why.\n");
    return cameras.empty() ? 1 : 0;
}
