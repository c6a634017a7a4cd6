/*
 * Loads the GenTL producer named on the command line through the library's system object, and
 * prints key, vendor and model of each camera it reports.
 */
#include <qxsdk/genicam/System.h>

#include <cstdio>
#include <cstring>

using namespace Korva::GenICam;

int main(int argc, char** argv)
{
    const char* usage = "usage: gentl PRODUCER.cti\nLists the cameras of a GenTL producer.\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    // The count is tested first, so argv[1] is read only when it exists. A leading dash is refused
    // as an unknown option rather than taken as a path.
    if (argc != 2 || argv[1][0] == '-') {
        if (argc < 2)
            std::fputs("gentl: no producer named\n", stderr);
        else if (argc > 2)
            std::fputs("gentl: one producer at most\n", stderr);
        else
            std::fprintf(stderr, "gentl: there is no option %s\n", argv[1]);
        std::fputs(usage, stderr);
        return 2;
    }
    CSystem::CameraList cameras;
    CSystem::getInstance().discoveryByGenTL(cameras, argv[1]);
    for (const ICameraPtr& camera : cameras)
        std::printf("%s: %s %s\n", camera->getKey(), camera->getVendorName(), camera->getModelName());
    if (cameras.empty())
        std::fprintf(stderr, "No camera found; the log says why: ~/.local/state/qxsdk/qxsdk.log, unless "
                             "XDG_STATE_HOME or SDKLOG_default.properties moves it.\n");
    // Finding no camera gives 1, which scripts can tell from the 2 of a usage error.
    return cameras.empty() ? 1 : 0;
}
