#include "e2e/MatrixDevices.h"

#include "e2e/GenTLFixture.h"
#include "e2e/MatrixSimulators.h"
#include "qxsdk/iqx_fg.h"
#include "qxsdk/iqx_types.h"
#include "sim/Picture.h"
#include "sim/Rig.h"
#include "sim/SerialCamera.h"
#include "sim/clcard/ClCard.h"
#include "sim/libusb/SimLibusb.h"
#include "sim/pcie/PcieCamera.h"
#include "support/CameraLinkCamera.h"
#include "support/DriverModule.h"
#include "support/Environment.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace Matrix {

OwnFolder::OwnFolder() : m_previous(std::filesystem::current_path())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "matrix-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("no folder of its own");
    m_path = pattern;
    std::filesystem::current_path(m_path);
}

OwnFolder::~OwnFolder()
{
    // The later tests of the process must not work in a folder that no longer exists.
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

namespace {

using Korva::GenICam::CSystem;

/// A function of a simulated library that the library under test loads too: the same copy, so the same state.
class Controls {
public:
    explicit Controls(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr)
            throw std::runtime_error(path + " does not load");
    }
    ~Controls() { ::dlclose(m_handle); }
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    template <class Function>
    Function* get(const char* name) const
    {
        auto* function = reinterpret_cast<Function*>(::dlsym(m_handle, name));
        if (function == nullptr)
            throw std::runtime_error(std::string("no control ") + name);
        return function;
    }

private:
    void* m_handle;
};

CSystem::CameraList discoverByMask(int mask)
{
    CSystem::CameraList cameras;
    if (!CSystem::getInstance().discoveryByAnyInterfaceType(cameras, mask))
        throw std::runtime_error("the discovery failed");
    return cameras;
}

CSystem::CameraList discoverByType(int type)
{
    return discoverByMask(1 << type);
}

/// What the simulated GigE Vision camera has, on the network and behind the GigE card.
const std::vector<Feature>& gigeFeatures()
{
    static const std::vector<Feature> features = {
        {FeatureType::integer, "Width", "256"},          {FeatureType::floating, "ExposureTime", "5000"},
        {FeatureType::boolean, "LineInverter", "1"},     {FeatureType::enumeration, "LineSelector", "Line2"},
        {FeatureType::string, "DeviceUserID", "line 4"}, {FeatureType::command, "TriggerSoftware", ""},
    };
    return features;
}

/// The bytes of one line of the frame, and of its picture.
size_t lineBytes(const FrameView& frame)
{
    return size_t{frame.width} * Sim::Pixel::bits(frame.pixelFormat) / 8;
}

size_t pictureBytes(const FrameView& frame)
{
    return lineBytes(frame) * frame.height;
}

bool matchesGigEPattern(const FrameView& frame)
{
    const size_t size = pictureBytes(frame);
    return frame.status == 0 && size > 0 && frame.size >= size && Sim::matchesPattern(frame.blockId, frame.data, size);
}

/// Whether each byte of the frame, and no other, is what `pixel` says of its block id and index.
template <class Pixel>
bool bytesAre(const FrameView& frame, Pixel pixel)
{
    if (frame.size != pictureBytes(frame) || frame.size == 0 || frame.status != 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(frame.data);
    for (size_t i = 0; i < frame.size; ++i) {
        if (bytes[i] != pixel(frame.blockId, i))
            return false;
    }
    return true;
}

/// The simulated serial camera with what a CameraLink card follows, and a float and a boolean besides: a feature of
/// each type, on a serial line of its own or behind the card.
std::unique_ptr<Sim::SerialCamera> makeSerialCamera()
{
    constexpr uint64_t ExposureTimeAddress = 0x30020;
    constexpr uint64_t ReverseXAddress = 0x30028;
    std::string description = cameraLinkCameraDescription(false);
    const std::string port = "\n  <Port Name=\"Device\"";
    description.insert(description.find(port), R"(
  <FloatReg Name="ExposureTime" NameSpace="Standard">
    <Address>0x30020</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
  </FloatReg>
  <Boolean Name="ReverseX" NameSpace="Standard">
    <pValue>ReverseXReg</pValue>
  </Boolean>
  <IntReg Name="ReverseXReg">
    <Address>0x30028</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>)");
    auto camera = std::make_unique<Sim::SerialCamera>(Sim::SerialCameraConfig{.description = description});
    for (const uint64_t address :
         {CameraLinkPixelFormatAddress, CameraLinkTapGeometryAddress, CameraLinkAcquisitionAddress, ExposureTimeAddress,
          ExposureTimeAddress + 4, ReverseXAddress})
        camera->setU32(address, address == CameraLinkPixelFormatAddress ? 0x01080001 : 0);
    return camera;
}

/// The cameras of the simulated drivers' module, as the library loads it for a family that the settings name.
class ModuleDevice : public Device {
protected:
    /// `settings`: what the settings file holds besides the module's line.
    ModuleDevice(std::string family, std::string path, bool loose, const std::string& settings = "")
        : m_family(std::move(family)), m_path(std::move(path)), m_loose(loose)
    {
        SimDriverModule::name(SimDriverModule::allFamilies, SimDriverModule::path(), settings);
    }

    void plugIn(Simulators& simulators) override
    {
        m_simulators = &simulators;
        if (!(m_loose ? simulators.plugLoose(m_family, m_path) : simulators.plug(m_family, m_path)))
            throw std::runtime_error("the simulated " + m_family + " was not plugged in");
    }
    void takeAway() override { m_simulators->setLink(m_family, m_path, false); }
    void giveBack() override { m_simulators->setLink(m_family, m_path, true); }
    void pullOut() override { m_simulators->unplug(m_family, m_path); }
    bool postEvent(unsigned port, uint16_t id) { return m_simulators->postEvent(m_family, m_path, port, id); }

private:
    const std::string m_family;
    const std::string m_path;
    const bool m_loose;
    Simulators* m_simulators = nullptr;
};

/// A camera of the simulated PCIe driver.
class Pcie : public ModuleDevice {
public:
    explicit Pcie(bool loose) : ModuleDevice("PCIe", R"(\\?\pci#sim-matrix-1)", loose) {}

    /// The module's first PCIe camera.
    std::string key() const override { return "QXSDK:PCIE0001"; }
    const std::vector<Feature>& features() const override { return cardFeatures(); }
    bool isExact(const FrameView& frame) const override { return bytesAre(frame, &Sim::PcieCamera::pixel); }
    const char* noMessageChannel() const override { return "a PCIe camera has no message channel"; }

    CSystem::CameraList discover() const override { return discoverByType(CSystem::typePCIe); }
    std::optional<uint32_t> iqxInterface() const override { return IQX_INTERFACE_PCIE; }
    std::optional<uint32_t> tablesInterface() const override { return 3; }
    std::string javaInterface() const override { return "typePCIe"; }

    /// What the PCIe camera and the cameras behind the CameraLink card share.
    static const std::vector<Feature>& cardFeatures()
    {
        static const std::vector<Feature> features = {
            {FeatureType::integer, "Width", "64"},           {FeatureType::floating, "ExposureTime", "1500"},
            {FeatureType::boolean, "ReverseX", "1"},         {FeatureType::enumeration, "PixelFormat", "Mono8"},
            {FeatureType::string, "DeviceUserID", "line 5"}, {FeatureType::command, "AcquisitionStop", ""},
        };
        return features;
    }
};

/// A USB3 Vision camera on the simulated libusb, which this program links and the library takes for the system's.
class Usb3Vision : public Device {
public:
    explicit Usb3Vision(bool loose) : m_loose(loose) {}

    void plugIn(Simulators& simulators) override
    {
        m_simulators = &simulators;
        if (!(m_loose ? simulators.plugLooseUsb(Place) : simulators.plugUsb(Place)))
            throw std::runtime_error("the simulated USB camera was not plugged in");
    }

    /// The camera of the defaults.
    std::string key() const override { return "QXSDK:U3V00001"; }
    const std::vector<Feature>& features() const override { return Pcie::cardFeatures(); }
    bool isExact(const FrameView& frame) const override { return bytesAre(frame, &qxsim_usb_pixel); }
    const char* noMessageChannel() const override { return nullptr; }
    bool sendMessage() override { return m_simulators->sendUsbEvent(Place, 0x9001); }
    void takeAway() override { m_simulators->unplugUsb(Place); }
    void giveBack() override { m_simulators->replugUsb(Place); }
    bool reconnectsByItself() const override { return true; }

    CSystem::CameraList discover() const override { return discoverByType(CSystem::typeUsb3); }
    std::optional<uint32_t> iqxInterface() const override { return IQX_INTERFACE_USB3; }
    std::optional<uint32_t> tablesInterface() const override { return 1; }
    std::string javaInterface() const override { return "typeUsb3"; }

private:
    static constexpr char Place[] = "2-3.1";

    const bool m_loose;
    Simulators* m_simulators = nullptr;
};

/// The simulated GigE card, with its GigE Vision camera behind its one port.
class GigECard : public ModuleDevice {
public:
    explicit GigECard(bool loose) : ModuleDevice("GigECard", Path, loose) {}

    /// The first camera of the module's network.
    std::string key() const override { return "CaptureCard_QXSDK:SIM0001"; }
    const std::vector<Feature>& features() const override { return gigeFeatures(); }
    bool isExact(const FrameView& frame) const override { return matchesGigEPattern(frame); }
    const char* noMessageChannel() const override
    {
        return "the message channel of a camera behind the GigE card carries no events to the host";
    }

    /// The card too: a camera behind a card opens after it.
    CSystem::CameraList discover() const override
    {
        return discoverByMask(1 << CSystem::typeGigECaptureCard | 1 << CSystem::typeGigECardCamera);
    }
    std::optional<uint32_t> iqxInterface() const override { return IQX_INTERFACE_ALL; }
    std::optional<uint32_t> cardKind() const override { return IQX_FG_INTERFACE_GIGE; }

private:
    static constexpr char Path[] =
        R"(\\?\pci#ven_10ee&dev_5085&subsys_00011d0f#4&1a2b3c4d&0&0008#{d1c92580-3bc6-435e-b932-608063b9282a})";
};

/// The first port's camera of the simulated CameraLink card, which streams through the card.
class CameraLinkCard : public ModuleDevice {
public:
    explicit CameraLinkCard(bool loose) : CameraLinkCard(loose, "") {}

    /// The process's card key map may still pair the port with the serial camera of an earlier test, closed and gone,
    /// to which the port would then send its acquisition commands. A discovery of the card by the classes enters it
    /// afresh, with no camera behind it, as in a process of its own.
    void plugIn(Simulators& simulators) override
    {
        ModuleDevice::plugIn(simulators);
        discoverByMask(1 << CSystem::typeCLCaptureCard);
    }

    /// The first port of the card, named after its camera.
    std::string key() const override { return "QXSDK:CLB0001:Port0"; }
    const std::vector<Feature>& features() const override { return Pcie::cardFeatures(); }
    bool isExact(const FrameView& frame) const override
    {
        // The card counts its frames from 0, and numbers their blocks from 1.
        return bytesAre(frame, [](uint64_t blockId, size_t index) {
            return Sim::ClCard::pixel(index, static_cast<uint32_t>(blockId - 1));
        });
    }
    const char* trigger() const override { return "TriggerSoftware"; }
    const char* noMessageChannel() const override { return nullptr; }
    bool sendMessage() override { return postEvent(0, 0x9001); }
    const char* noLoss() const override { return "the CameraLink card has no heartbeat, and reports no loss"; }

    CSystem::CameraList discover() const override { return discoverByType(CSystem::typeCLCaptureCard); }
    std::optional<uint32_t> iqxInterface() const override { return 1u << IQX_CAMERA_CL_CARD; }
    static const std::string& cardPath()
    {
        static const std::string path = Sim::ClCardConfig().path;
        return path;
    }
    std::optional<uint32_t> tablesInterface() const override { return 6; }
    std::string javaInterface() const override { return "typeCLCaptureCard"; }

protected:
    CameraLinkCard(bool loose, const std::string& settings) : ModuleDevice("CLCard", cardPath(), loose, settings) {}
};

/// The simulated CameraLink card with the serial camera behind its first port, on that port's line COM3: the camera
/// takes the features, the card's port streams, takes the trigger and has the message channel.
class CameraLinkCardCamera : public CameraLinkCard {
public:
    explicit CameraLinkCardCamera(bool loose) : CameraLinkCardCamera(loose, makeSerialCamera()) {}

    /// The registry lists a camera until its technology is looked for again: so it is once the camera has gone, as an
    /// application's discovery would, and the card of a later cell stands alone.
    ~CameraLinkCardCamera() override
    {
        m_camera.reset();
        CSystem::CameraList cameras;
        CSystem::getInstance().discoveryByAnyInterfaceType(cameras, 1 << CSystem::typeCLCardCamera);
    }

    /// Its front end's discovery pairs the port with the camera.
    void plugIn(Simulators& simulators) override { ModuleDevice::plugIn(simulators); }

    std::string key() const override { return "CaptureCard_QXSDK:CL0001"; }
    std::string streamKey() const override { return CameraLinkCard::key(); }
    bool messagesOnStream() const override { return true; }
    bool framesOfStream() const override { return true; }
    /// The camera answers the heartbeat on its serial line: a probe every 8 s, given up on after 16 s unanswered.
    const char* noLoss() const override { return nullptr; }
    std::chrono::seconds lossNoticedWithin() const override { return std::chrono::seconds(40); }
    void takeAway() override { m_camera->setSilent(true); }
    void giveBack() override { m_camera->setSilent(false); }

    /// The camera opens after the card's port, which the same discovery finds.
    CSystem::CameraList discover() const override
    {
        return discoverByMask(1 << CSystem::typeCLCaptureCard | 1 << CSystem::typeCLCardCamera);
    }
    std::optional<uint32_t> iqxInterface() const override
    {
        return 1u << IQX_CAMERA_CL_CARD | 1u << IQX_CAMERA_BEHIND_CL_CARD;
    }
    std::optional<uint32_t> cardKind() const override { return IQX_FG_INTERFACE_CL; }
    /// Neither the tables nor Java find a camera behind a card.
    std::optional<uint32_t> tablesInterface() const override { return std::nullopt; }
    std::string javaInterface() const override { return {}; }

private:
    CameraLinkCardCamera(bool loose, std::unique_ptr<Sim::SerialCamera> camera)
        : CameraLinkCard(loose, "[Software/BQX/CameraLink/clserVsp/Ports]\nQX Virtual Serial (COM3) = " +
                                    camera->devicePath() + "\n"),
          m_camera(std::move(camera))
    {}

    std::unique_ptr<Sim::SerialCamera> m_camera;
};

/// A simulated GigE Vision camera on the simulated network, free running at 50 frames a second.
class GigEVision : public Device {
public:
    explicit GigEVision(bool loose) : m_camera(m_rig.addCamera({.heartbeatTimeout = 1000, .loose = loose})) {}

    std::string key() const override { return "QXSDK:" + m_camera.config().serialNumber; }
    const std::vector<Feature>& features() const override { return gigeFeatures(); }
    bool isExact(const FrameView& frame) const override { return matchesGigEPattern(frame); }
    const char* noMessageChannel() const override { return nullptr; }
    bool sendMessage() override { return m_camera.sendEvent({.data = {1, 2, 3, 4}}); }
    bool isGigEVisionChannel() const override { return true; }
    void takeAway() override
    {
        m_camera.restart();
        m_camera.setSilent(true);
    }
    void giveBack() override { m_camera.setSilent(false); }
    void pullOut() override { m_rig.link().setCable(false); }
    bool reconnectsByItself() const override { return true; }

    CSystem::CameraList discover() const override
    {
        CSystem::CameraList cameras;
        if (!CSystem::getInstance().discovery(cameras, CSystem::typeNic))
            throw std::runtime_error("the discovery failed");
        return cameras;
    }
    std::optional<uint32_t> iqxInterface() const override { return IQX_INTERFACE_GIGE; }
    std::optional<uint32_t> tablesInterface() const override { return 0; }
    std::string javaInterface() const override { return "typeGige"; }

private:
    Sim::Rig m_rig;
    Sim::Camera& m_camera;
};

/// The simulated GenTL producer's first GigE Vision device, loaded from its file by path.
class GenTL : public Device {
public:
    explicit GenTL(bool loose) : m_controls(producer())
    {
        resetProducer(m_controls.get<void()>("SimProducer_reset"));
        m_controls.get<void(int)>("SimProducer_setLoose")(loose ? 1 : 0);
    }
    ~GenTL() override { m_controls.get<void()>("SimProducer_clearFailures")(); }

    std::string key() const override { return "SimVendor:SN-GEV-0:SimIF_GEV_SimIF_GEV#dev0"; }
    const std::vector<Feature>& features() const override { return producerFeatures(); }
    bool isExact(const FrameView& frame) const override { return matchesProducer(m_controls, frame); }
    const char* noMessageChannel() const override { return "the GenTL bridge delivers no events of the camera"; }
    void takeAway() override
    {
        m_controls.get<void(const char*, int, int32_t)>("SimProducer_failAt")("GCReadPort:Device", 0, -1010);
    }
    void giveBack() override { m_controls.get<void()>("SimProducer_clearFailures")(); }

    CSystem::CameraList discover() const override
    {
        CSystem::CameraList cameras;
        if (!CSystem::getInstance().discoveryByGenTL(cameras, producer().c_str()))
            throw std::runtime_error("the GenTL discovery failed");
        return cameras;
    }

    static const std::vector<Feature>& producerFeatures()
    {
        static const std::vector<Feature> features = {
            {FeatureType::integer, "Width", "128"},
            {FeatureType::floating, "Gain", "2.5"},
            {FeatureType::boolean, "ReverseX", "1"},
            {FeatureType::enumeration, "DeviceTapGeometry", "Geometry_1X_2YE"},
            {FeatureType::string, "DeviceUserID", "line 3"},
            {FeatureType::command, "AcquisitionStop", ""},
        };
        return features;
    }

    /// The producer paints byte x of line y of frame n as x + 3y + 7n, whatever its pixel format.
    static bool matchesProducer(const Controls& controls, const FrameView& frame)
    {
        const size_t line = lineBytes(frame);
        if (frame.size != pictureBytes(frame) || frame.size == 0)
            return false;
        const auto pixel = controls.get<uint8_t(uint64_t, uint32_t, uint32_t)>("SimProducer_pixel");
        const auto* bytes = static_cast<const uint8_t*>(frame.data);
        for (uint32_t y = 0; y < frame.height; ++y) {
            for (size_t x = 0; x < line; ++x) {
                if (bytes[y * line + x] != pixel(frame.blockId, static_cast<uint32_t>(x), y))
                    return false;
            }
        }
        return true;
    }

private:
    static std::string producer() { return buildPath("sim/SimProducer.cti"); }

    Controls m_controls;
};

/// A GenCP camera on a pseudo-terminal, named to the library's own serial library by the settings file.
class CameraLinkSerial : public Device {
public:
    CameraLinkSerial() : m_camera(makeSerialCamera())
    {
        SimDriverModule::name(SimDriverModule::allFamilies, SimDriverModule::path(),
                              "[Software/BQX/CameraLink/clserVsp/Ports]\ncam0 = " + m_camera->devicePath() +
                                  "\n[Software/BQX/CameraLink/CLPortConfig]\nCameraLinkEnable = 1\n");
    }

    std::string key() const override { return "QXSDK:CL0001"; }
    /// The float fills both halves of its eight bytes, so that a write of only one half reads back otherwise.
    const std::vector<Feature>& features() const override
    {
        static const std::vector<Feature> features = {
            {FeatureType::integer, "Width", "1024"},           {FeatureType::floating, "ExposureTime", "1234.567"},
            {FeatureType::boolean, "ReverseX", "1"},           {FeatureType::enumeration, "PixelFormat", "Mono16"},
            {FeatureType::string, "DeviceNote", "odd length"}, {FeatureType::command, "AcquisitionStop", ""},
        };
        return features;
    }
    const char* noStream() const override
    {
        return "its images come through another maker's frame grabber, and no board family has a body";
    }
    bool isExact(const FrameView&) const override { return false; }
    const char* noMessageChannel() const override { return "a camera on a serial line has no message channel"; }
    void takeAway() override { m_camera->setSilent(true); }
    void giveBack() override { m_camera->setSilent(false); }

    CSystem::CameraList discover() const override { return discoverByType(CSystem::typeCL); }
    std::optional<uint32_t> iqxInterface() const override { return IQX_INTERFACE_CL; }
    std::optional<uint32_t> tablesInterface() const override { return 2; }
    std::string javaInterface() const override { return "typeCL"; }

private:
    const std::unique_ptr<Sim::SerialCamera> m_camera;
};

/// The first port of the simulated CoaXPress card and its camera, from the SDK library in the folder that
/// "QX_GENICAM_64" names. The camera takes the features, the card's port streams.
class CoaXPress : public Device {
public:
    explicit CoaXPress(bool loose) : m_controls(setFolder())
    {
        // The library keeps the SDK open for the whole process: its devices are given back what they were made with.
        m_controls.get<void()>("SimProducer_restoreDevices")();
        m_controls.get<void(int)>("SimProducer_setLoose")(loose ? 1 : 0);
    }

    /// The first port's camera, and the port, which the library names after the card.
    std::string key() const override { return "CaptureCard_SimVendor:SN-CXP-A"; }
    std::string streamKey() const override { return "QXSDK Simulation:SN-CARD-0:Port0"; }
    const std::vector<Feature>& features() const override { return GenTL::producerFeatures(); }
    bool isExact(const FrameView& frame) const override { return GenTL::matchesProducer(m_controls, frame); }
    const char* noMessageChannel() const override
    {
        return "a CoaXPress camera and its card have no event or message channel";
    }
    std::optional<uint32_t> iqxInterface() const override
    {
        return 1u << IQX_CAMERA_CXP_CARD | 1u << IQX_CAMERA_BEHIND_CXP_CARD;
    }
    std::optional<uint32_t> cardKind() const override { return IQX_FG_INTERFACE_CXP; }
    void takeAway() override { raise(4003, 0); }
    void giveBack() override { raise(4001, 1); }

    CSystem::CameraList discover() const override
    {
        CSystem::CameraList cameras = discoverByType(CSystem::typeCXPCaptureCard);
        for (const auto& camera : discoverByType(CSystem::typeCXPCamera))
            cameras.push_back(camera);
        return cameras;
    }

private:
    static std::string setFolder()
    {
        ::setenv("QX_GENICAM_64", buildPath("sim/cxp").c_str(), 1);
        return buildPath("sim/cxp/libDEZEDAZAdo.so");
    }

    void raise(int type, int online)
    {
        if (m_controls.get<int(int, int, int, int)>("SimProducer_raiseLinkEvent")(0, 0, type, online) == 0)
            throw std::runtime_error("the link event was not raised");
    }

    Controls m_controls;
};

} // namespace

std::unique_ptr<Device> start(Technology technology, bool loose)
{
    switch (technology) {
    case Technology::gigeVision: return std::make_unique<GigEVision>(loose);
    case Technology::genTL: return std::make_unique<GenTL>(loose);
    case Technology::cameraLinkSerial: return std::make_unique<CameraLinkSerial>();
    case Technology::coaXPress: return std::make_unique<CoaXPress>(loose);
    case Technology::pcie: return std::make_unique<Pcie>(loose);
    case Technology::gigeCard: return std::make_unique<GigECard>(loose);
    case Technology::cameraLinkCard: return std::make_unique<CameraLinkCard>(loose);
    case Technology::cameraLinkCardCamera: return std::make_unique<CameraLinkCardCamera>(loose);
    case Technology::usb3Vision: return std::make_unique<Usb3Vision>(loose);
    }
    throw std::logic_error("no such technology");
}

} // namespace Matrix
