#pragma once

#include "e2e/ModelFixture.h"
#include "qxsdk/genicam/IntegratedCamera.h"

#include <regex>

/// A simulated camera with all the features that an integrated camera has shortcuts for, reached through one.
class IntegratedFixture : public ModelFixture {
protected:
    using CIntegratedCamera = Korva::GenICam::CIntegratedCamera;

    static constexpr int Unknown = 0x10000000;
    static constexpr int NotOpened = 0x10000006;
    static constexpr int InvalidParameter = 0x10000007;
    static constexpr int InvalidAttribute = 0x10000008;

    // The registers of the features that the test reads, in place of the simulated camera's own, and of those that
    // it lacks.
    static constexpr uint32_t Gamma = Sim::Reg::Spare;                     ///< a double
    static constexpr uint32_t GainRaw = Sim::Reg::Spare + 0x08;            ///< a double
    static constexpr uint32_t Brightness = Sim::Reg::Spare + 0x10;         ///< -100 to 100
    static constexpr uint32_t Contrast = Sim::Reg::Spare + 0x14;           ///< 0 to 1000
    static constexpr uint32_t ReverseX = Sim::Reg::Spare + 0x18;           ///< 0 or 1
    static constexpr uint32_t ReverseY = Sim::Reg::Spare + 0x1C;           ///< 0 or 1
    static constexpr uint32_t BalanceSelector = Sim::Reg::Spare + 0x20;    ///< 0 Red, 1 Green, 2 Blue
    static constexpr uint32_t BalanceRatio = Sim::Reg::Spare + 0x28;       ///< [3] doubles, by BalanceSelector
    static constexpr uint32_t LineSource = Sim::Reg::Spare + 0x40;         ///< 0 ExposureActive, 1 UserOutput0, 2 Off
    static constexpr uint32_t UserOutputSelector = Sim::Reg::Spare + 0x44; ///< the number of UserOutput<n>
    static constexpr uint32_t UserOutputValue = Sim::Reg::Spare + 0x48;
    static constexpr uint32_t Debouncer = Sim::Reg::Spare + 0x50;         ///< a double
    static constexpr uint32_t TriggerActivation = Sim::Reg::Spare + 0x58; ///< 0 RisingEdge, 1 FallingEdge
    static constexpr uint32_t TriggerDelay = Sim::Reg::Spare + 0x60;      ///< a double
    static constexpr uint32_t LineRate = Sim::Reg::Spare + 0x68;          ///< a double
    static constexpr uint32_t LineRateEnable = Sim::Reg::Spare + 0x70;    ///< 0 or 1
    static constexpr uint32_t PixelSize = Sim::Reg::Spare + 0x74;         ///< 0 Bpp8, 1 Bpp12, 2 Bpp16

    /// Camera.xml with those features.
    static std::string description()
    {
        const auto integer = [](const char* name, uint32_t address, const char* limits) {
            return "<Integer Name='" + std::string(name) + "'><pValue>" + name + "Reg</pValue>" + limits +
                   "</Integer>" + reg("IntReg", std::string(name) + "Reg", address, 4, "<Sign>Signed</Sign>");
        };
        const auto enumeration = [](const char* name, uint32_t address, const std::vector<std::string>& symbols,
                                    const std::string& more = "") {
            std::string xml = "<Enumeration Name='" + std::string(name) + "'>";
            for (size_t i = 0; i < symbols.size(); ++i)
                xml += "<EnumEntry Name='" + symbols[i] + "'><Value>" + std::to_string(i) + "</Value></EnumEntry>";
            return xml + "<pValue>" + name + "Reg</pValue>" + more + "</Enumeration>" +
                   reg("IntReg", std::string(name) + "Reg", address, 4);
        };
        const auto boolean = [](const char* name, uint32_t address) {
            return "<Boolean Name='" + std::string(name) + "'><pValue>" + name +
                   "Reg</pValue><OnValue>1</OnValue><OffValue>0</OffValue></Boolean>" +
                   reg("IntReg", std::string(name) + "Reg", address, 4);
        };

        const std::string nodes =
            reg("FloatReg", "Gamma", Gamma, 8) + reg("FloatReg", "GainRaw", GainRaw, 8) +
            integer("Brightness", Brightness, "<Min>-100</Min><Max>100</Max>") +
            integer("Contrast", Contrast, "<Min>0</Min><Max>1000</Max>") + boolean("ReverseX", ReverseX) +
            boolean("ReverseY", ReverseY) +
            enumeration("BalanceRatioSelector", BalanceSelector, {"Red", "Green", "Blue"}) +
            reg("FloatReg", "BalanceRatio", BalanceRatio, 8, "<pIndex Offset='8'>BalanceRatioSelectorReg</pIndex>") +
            enumeration("LineSource", LineSource, {"ExposureActive", "UserOutput0", "Off"}) +
            enumeration("UserOutputSelector", UserOutputSelector,
                        {"UserOutput0", "UserOutput1", "UserOutput2", "UserOutput3", "UserOutput4"}) +
            boolean("UserOutputValue", UserOutputValue) + reg("FloatReg", "LineDebouncerTimeAbs", Debouncer, 8) +
            enumeration("TriggerActivation", TriggerActivation, {"RisingEdge", "FallingEdge"}) +
            reg("FloatReg", "TriggerDelay", TriggerDelay, 8) + reg("FloatReg", "AcquisitionLineRate", LineRate, 8) +
            boolean("AcquisitionLineRateEnable", LineRateEnable) +
            enumeration("PixelSize", PixelSize, {"Bpp8", "Bpp12", "Bpp16"});

        const std::regex own("<(Float|Integer|Boolean|IntReg|FloatReg) "
                             "Name=\"(Gamma|GainRaw|Brightness|Contrast|ReverseX|ReverseY)(Reg)?\"[\\s\\S]*?</\\1>");
        std::string xml = std::regex_replace(Sim::ownDescription(), own, "");
        return xml.insert(xml.rfind("</RegisterDescription>"), nodes);
    }

    /// The camera with those features, open through its integrated camera `integrated`.
    Sim::Camera& open(Sim::CameraConfig config = {}, std::string xml = description())
    {
        config.description = std::move(xml);
        Sim::Camera& simulated = connect(std::move(config));
        camera->disConnect();
        integrated = CIntegratedCamera::getInstance(camera);
        if (!integrated || !integrated->open())
            throw std::runtime_error("the integrated camera did not open");
        return simulated;
    }

    /// The objects of the integrated cameras are kept for the process, one per camera key, each with the camera that it
    /// was made from; an earlier test's object would hold an earlier test's camera. A discovery of integrated cameras
    /// forgets them all, and there is no USB3 Vision camera to find.
    void SetUp() override
    {
        Korva::GenICam::CSystem::IntegratedCameraList none;
        system.discovery(none, 1 << Korva::GenICam::CSystem::typeUsb3);
    }

    void TearDown() override
    {
        if (integrated)
            integrated->close();
        ModelFixture::TearDown();
    }

    Korva::Memory::TSharedPtr<CIntegratedCamera> integrated;

private:
    static std::string reg(const char* kind, const std::string& name, uint32_t address, int length,
                           const std::string& more = "")
    {
        return "<" + std::string(kind) + " Name='" + name + "'><Address>" + std::to_string(address) + "</Address>" +
               more + "<Length>" + std::to_string(length) +
               "</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><Cachable>NoCache</Cachable>"
               "<Endianess>BigEndian</Endianess></" +
               kind + ">";
    }
};
