#pragma once

#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "sim/SerialCamera.h"
#include "sim/card/Card.h"
#include "sim/clcard/ClCard.h"
#include "support/CameraLinkCamera.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

/// The simulated capture cards of the tests: how each kind is plugged in and pulled out, and how each front end finds
/// it.
namespace Cards {

using Korva::GenICam::CSystem;

/// A capture card as the simulators give it, which can be pulled out and plugged in again.
class CardRig {
public:
    virtual ~CardRig() = default;
    virtual void pullOut() = 0;
    virtual void plugIn() = 0;
};

/// A card of the simulated drivers' module, plugged in by the constructor of whoever sets it up.
class ModuleCardRig : public CardRig {
public:
    ModuleCardRig(const char* family, std::string path) : m_family(family), m_path(std::move(path)) {}
    void pullOut() override
    {
        if (m_module.unplug(m_family, m_path.c_str()) != 0)
            throw std::runtime_error(std::string("the simulated ") + m_family + " card was not pulled out");
    }
    void plugIn() override
    {
        if (m_module.plug(m_family, m_path.c_str()) != 0)
            throw std::runtime_error(std::string("the simulated ") + m_family + " card was not plugged in");
    }

private:
    const SimDriverModule m_module{SimDriverModule::allFamilies};
    const char* m_family;
    std::string m_path;
};

class GigECardRig : public ModuleCardRig {
public:
    GigECardRig() : ModuleCardRig("GigECard", Sim::CardConfig().path) { plugIn(); }
};

/// The simulated CameraLink card, with the serial camera on its first port's line, COM3.
class CameraLinkRig : public ModuleCardRig {
public:
    CameraLinkRig()
        : ModuleCardRig("CLCard", Sim::ClCardConfig().path),
          m_camera(std::make_unique<Sim::SerialCamera>(
              Sim::SerialCameraConfig{.description = cameraLinkCameraDescription(false)}))
    {
        for (const uint64_t address :
             {CameraLinkPixelFormatAddress, CameraLinkTapGeometryAddress, CameraLinkAcquisitionAddress})
            m_camera->setU32(address, address == CameraLinkPixelFormatAddress ? 0x01080001 : 0);
        SimDriverModule::name(
            SimDriverModule::allFamilies, SimDriverModule::path(),
            "[Software/BQX/CameraLink/clserVsp/Ports]\nQX Virtual Serial (COM3) = " + m_camera->devicePath() + "\n");
        plugIn();
    }

    /// The registry lists the camera until the cameras behind cards are looked for again, which the next test of a
    /// card alone must not find.
    ~CameraLinkRig() override
    {
        m_camera.reset();
        CSystem::CameraList cameras;
        CSystem::getInstance().discoveryByAnyInterfaceType(cameras, 1 << CSystem::typeCLCardCamera);
    }

private:
    std::unique_ptr<Sim::SerialCamera> m_camera;
};

/// The simulated CoaXPress card of the SDK library that "QX_GENICAM_64" names, which the library keeps loaded for
/// the whole process: pulled out, the library finds no card, and plugged in again, the card it was made with.
class CoaXPressRig : public CardRig {
public:
    CoaXPressRig() : m_controls(::dlopen(setFolder().c_str(), RTLD_NOW | RTLD_LOCAL), &::dlclose)
    {
        if (!m_controls)
            throw std::runtime_error("the simulated CoaXPress SDK does not load");
        control<void()>("SimProducer_restoreDevices")();
    }
    void pullOut() override { control<void()>("SimProducer_clearLayout")(); }
    void plugIn() override
    {
        const int card = control<int(const char*, const char*)>("SimProducer_addInterface")("SimCXP_Card0", "CXP");
        for (const char* serialNumber : {"SN-CXP-A", "SN-CXP-B"})
            control<int(int, const char*, int)>("SimProducer_addDevice")(card, serialNumber, 2);
    }

    /// A second card, with one camera; pulling out takes both cards.
    void plugInSecond()
    {
        const int card = control<int(const char*, const char*)>("SimProducer_addInterface")("SimCXP_Card1", "CXP");
        control<int(int, const char*, int)>("SimProducer_addDevice")(card, "SN-CXP-C", 2);
    }

private:
    static std::string setFolder()
    {
        ::setenv("QX_GENICAM_64", buildPath("sim/cxp").c_str(), 1);
        return buildPath("sim/cxp/libDEZEDAZAdo.so");
    }

    template <class Function>
    Function* control(const char* name) const
    {
        auto* function = reinterpret_cast<Function*>(::dlsym(m_controls.get(), name));
        if (function == nullptr)
            throw std::runtime_error(std::string("no control ") + name);
        return function;
    }

    const std::unique_ptr<void, int (*)(void*)> m_controls;
};

/// A kind of capture card: what the simulators need for it, and the bits of each front end's discovery that find it
/// and the camera behind it.
struct CardKind {
    const char* name;
    uint32_t grabberKind;
    uint32_t iqxBits;
    std::function<std::shared_ptr<CardRig>()> makeRig;
    /// The command of the card that has the camera send a frame; none where the camera sends by itself.
    const char* trigger = nullptr;

    int classesMask() const
    {
        const int card = grabberKind == IQX_FG_INTERFACE_GIGE ? CSystem::typeGigECaptureCard
                         : grabberKind == IQX_FG_INTERFACE_CL ? CSystem::typeCLCaptureCard
                                                              : CSystem::typeCXPCaptureCard;
        return 1 << card | 1 << (card + 1);
    }
};

inline const CardKind Kinds[] = {
    {"GigE", IQX_FG_INTERFACE_GIGE, IQX_INTERFACE_GIGE_CARD | IQX_INTERFACE_BEHIND_GIGE_CARD,
     [] { return std::make_shared<GigECardRig>(); }},
    {"CameraLink", IQX_FG_INTERFACE_CL, IQX_INTERFACE_CL_CARD | IQX_INTERFACE_BEHIND_CL_CARD,
     [] { return std::make_shared<CameraLinkRig>(); }, "TriggerSoftware"},
    {"CoaXPress", IQX_FG_INTERFACE_CXP, IQX_INTERFACE_CXP_CARD | IQX_INTERFACE_BEHIND_CXP_CARD,
     [] { return std::make_shared<CoaXPressRig>(); }},
};

inline void PrintTo(const CardKind& kind, std::ostream* out)
{
    *out << kind.name;
}

} // namespace Cards
