#include "CameraFixture.h"

#include "core/registry/InternalSystem.h"
#include "qxsdk/infra/Error.h"

#include <stdexcept>

using namespace Korva;
using namespace Korva::GenICam;

namespace {

constexpr int GigeMask = 1;

} // namespace

void CameraFixture::TearDown()
{
    CInternalSystem::CameraList cameras;
    CInternalSystem::getInstance()->getCameraPtrAll(cameras);
    for (const CameraPtr& known : cameras)
        known->disConnect();
    if (camera)
        camera->disConnect();
}

void CameraFixture::discover(Sim::CameraConfig config)
{
    m_simulated = &rig.addCamera(std::move(config));
    camera = rediscover(*m_simulated);
}

void CameraFixture::connect(Sim::CameraConfig config)
{
    discover(std::move(config));
    if (!open())
        throw std::runtime_error(std::string("connect failed: ") + Infra::getErrMsg(Infra::getLastError()));
}

CameraFixture::CameraPtr CameraFixture::rediscover(const Sim::Camera& simulated)
{
    const std::string key = simulated.config().vendor + ":" + simulated.config().serialNumber;

    // On a loaded machine the answer can miss the short time that a discovery listens.
    for (int attempt = 0; attempt < 5; ++attempt) {
        CInternalSystem::CameraList cameras;
        CInternalSystem::getInstance()->discovery(cameras, GigeMask);
        if (CameraPtr found = CInternalSystem::getInstance()->getCameraPtr(key))
            return found;
    }
    throw std::runtime_error("discovery did not find " + key);
}
