#pragma once

#include "core/camera/InternalCamera.h"
#include "core/registry/InternalSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RegistryTesting {

using namespace Korva;
using namespace Korva::GenICam;
using enum DiscoveryTypes::EInterfaceType;
using CameraList = CInternalSystem::CameraList;
using CameraPtr = CInternalSystem::CameraPtr;
using Texts = std::vector<std::string>;

inline CInternalSystem& registry()
{
    return *CInternalSystem::getInstance();
}

template <class MaskOrType>
CameraList discover(MaskOrType what)
{
    CameraList cameras;
    EXPECT_TRUE(registry().discovery(cameras, what));
    return cameras;
}

inline Texts keysOf(const CameraList& cameras)
{
    Texts keys;
    for (const CameraPtr& camera : cameras)
        keys.push_back(camera->getKey().str());
    return keys;
}

inline Texts allKeys()
{
    CameraList cameras;
    registry().getCameraPtrAll(cameras);
    return keysOf(cameras);
}

/// The keys of every camera that a fake stack gave, vendor "V", behind a card or not. A camera that an earlier test of
/// the process found through a simulated device stays until its technology is searched again.
inline Texts fakeStackKeys()
{
    Texts keys = allKeys();
    std::erase_if(keys,
                  [](const std::string& key) { return !key.starts_with("V:") && !key.starts_with("CaptureCard_V:"); });
    return keys;
}

/// What a text getter of an information class answers.
template <class Info, class Getter>
std::string textOf(const Info& info, Getter getter)
{
    Infra::CString text;
    return (info.*getter)(text) ? text.str() : "<failed>";
}

} // namespace RegistryTesting
