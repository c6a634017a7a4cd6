#include "core/acquisition/FrameDump.h"

#include "core/acquisition/AcquisitionCommands.h"
#include "core/registry/Technology.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace Korva::GenICam {
namespace {

/// The device chooses its texts, and must not choose the folder.
std::string asFileName(std::string text)
{
    std::ranges::replace(text, '/', '_');
    return text;
}

uint32_t portNumber(const CameraPtr& card)
{
    CInternalCamera::stCardInterfaceInfo info{};
    card->getDevInfo(info);
    uint32_t port = info.nPortIndex;
    if (card->getType() == CInternalCamera::typeCLCaptureCard)
        std::memcpy(&port, info.szPortInfo, sizeof port);
    return port;
}

std::string folderName(const CameraPtr& streaming)
{
    const bool isCard = technology(streaming->getType()).streamsForCamera;
    const CameraPtr behind = isCard ? cameraBehindCard(streaming) : nullptr;
    const CameraPtr& camera = behind ? behind : streaming;

    std::string name = "Debug_" + camera->getVendorName().str() + "_" + camera->getSerialNumber().str();
    if (isCard)
        name += "_" + std::to_string(portNumber(streaming));
    if (const Infra::CString userName = camera->getName(); !userName.empty())
        name += "_" + userName.str();
    return name;
}

} // namespace

void dumpFrame(const CameraPtr& camera, const CFrame& frame)
{
    const std::string fileName = std::to_string(frame.getImageTimeStamp()) + "_" + camera->getSerialNumber().str() +
                                 "_BlockId_" + std::to_string(frame.getBlockId()) + ".bin";
    std::ofstream file(asFileName(folderName(camera)) + "/" + asFileName(fileName), std::ios::binary);
    file.write(static_cast<const char*>(frame.getImage()), frame.getImageSize());
}

} // namespace Korva::GenICam
