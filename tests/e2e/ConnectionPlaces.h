#pragma once

#include "e2e/CardRigs.h"
#include "e2e/ConnectionFronts.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "sim/Rig.h"
#include "sim/libusb/SimLibusb.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// Each kind of device that front ends open, set up on the simulated rig, and the front ends that reach it.
namespace Connection {

enum class Place { gigeVision, behindGigECard, gigeCard, cameraLinkCard, coaXPressCard, usb3Vision };
enum class Kind { main, grabber, cardByIndex, cardByKey, classes, tables };

inline const char* nameOf(Place place)
{
    switch (place) {
    case Place::gigeVision: return "GigEVision";
    case Place::behindGigECard: return "BehindGigECard";
    case Place::gigeCard: return "GigECard";
    case Place::cameraLinkCard: return "CameraLinkCard";
    case Place::coaXPressCard: return "CoaXPressCard";
    case Place::usb3Vision: return "Usb3Vision";
    }
    return "";
}

inline const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::main: return "Main";
    case Kind::grabber: return "FrameGrabber";
    case Kind::cardByIndex: return "CardByIndex";
    case Kind::cardByKey: return "CardByKey";
    case Kind::classes: return "Classes";
    case Kind::tables: return "Tables";
    }
    return "";
}

/// The device of a place, found by every front end's discovery. A camera behind a GigE card has its card open, as an
/// application of the frame-grabber interface opens it first.
class DevicePlace {
public:
    /// Call with ASSERT_NO_FATAL_FAILURE.
    void setUp(Place place)
    {
        m_place = place;
        switch (place) {
        case Place::gigeVision: {
            m_rig.emplace().addCamera();
            key = "QXSDK:SIM0001";
            IQX_DeviceList devices{};
            ASSERT_TRUE(eventually(
                [&] { return IQX_EnumDevices(&devices, IQX_INTERFACE_GIGE) == IQX_OK && devices.count > 0; }));
            return;
        }
        case Place::usb3Vision: {
            ASSERT_EQ(qxsim_usb_plug(Usb3Port, nullptr), 0);
            m_usb3Plugged = true;
            key = "QXSDK:U3V00001";
            IQX_DeviceList devices{};
            ASSERT_TRUE(eventually(
                [&] { return IQX_EnumDevices(&devices, IQX_INTERFACE_USB3) == IQX_OK && devices.count > 0; }));
            return;
        }
        case Place::behindGigECard:
            ASSERT_NO_FATAL_FAILURE(listCards(Cards::Kinds[0]));
            key = "CaptureCard_QXSDK:SIM0001";
            ASSERT_EQ(IQX_FG_OpenInterface(cardIndex, &m_card), IQX_OK);
            return;
        case Place::gigeCard: ASSERT_NO_FATAL_FAILURE(listCards(Cards::Kinds[0])); break;
        case Place::cameraLinkCard: ASSERT_NO_FATAL_FAILURE(listCards(Cards::Kinds[1])); break;
        case Place::coaXPressCard: ASSERT_NO_FATAL_FAILURE(listCards(Cards::Kinds[2])); break;
        }
        key = cardKey;
    }

    /// Closes what a failed round left connected, for the rounds and tests that follow in the process.
    void closeWhatIsLeft() const
    {
        if (isConnected())
            device()->disConnect();
    }

    void tearDown()
    {
        closeWhatIsLeft();
        if (m_card) {
            EXPECT_EQ(IQX_FG_CloseInterface(m_card), IQX_OK);
        }
        if (m_usb3Plugged)
            qxsim_usb_unplug_all();
    }

    std::unique_ptr<Front> make(Kind kind) const
    {
        switch (kind) {
        case Kind::main: return std::make_unique<MainFront>(key);
        case Kind::grabber: return std::make_unique<GrabberFront>(key, m_place == Place::behindGigECard);
        case Kind::cardByIndex: return std::make_unique<CardFront>(CardFront::byIndex(cardIndex));
        case Kind::cardByKey: return std::make_unique<CardFront>(CardFront::byKey(key));
        case Kind::classes: return std::make_unique<ClassesFront>(key);
        case Kind::tables: return std::make_unique<TablesFront>(key);
        }
        return nullptr;
    }

    /// Whether the device is a camera, which streams; a card carries the stream of the camera behind it.
    bool isCamera() const
    {
        return m_place != Place::gigeCard && m_place != Place::cameraLinkCard && m_place != Place::coaXPressCard;
    }

    /// Whether anybody has the device connected, as the classes see it.
    bool isConnected() const
    {
        const Korva::GenICam::ICameraPtr found = device();
        return found && found->isConnected();
    }

    std::string key;
    std::string cardKey;
    uint32_t cardIndex = 0;

private:
    static constexpr char Usb3Port[] = "2-3.1";

    Korva::GenICam::ICameraPtr device() const
    {
        return key.empty() ? nullptr : Korva::GenICam::CSystem::getInstance().getCameraPtr(key.c_str());
    }

    /// Lists the cards of the kind and the cameras behind them, and keeps the first camera's card and its place.
    void listCards(const Cards::CardKind& kind)
    {
        ASSERT_NO_THROW(m_cardRig = kind.makeRig());
        IQX_FG_InterfaceList found{};
        IQX_FG_DeviceList cameras{};
        IQX_DeviceList devices{};
        ASSERT_TRUE(eventually([&] {
            return IQX_FG_EnumInterface(kind.grabberKind, &found) == IQX_OK && found.interfaceNum > 0 &&
                   IQX_FG_EnumDevices(kind.grabberKind, &cameras) == IQX_OK && cameras.deviceNum > 0 &&
                   IQX_EnumDevices(&devices, kind.iqxBits) == IQX_OK && devices.count > 1;
        }));
        cardKey = cameras.deviceInfoList[0].interfaceInfo.interfaceKey;
        while (cardIndex < found.interfaceNum && found.interfaceInfoList[cardIndex].interfaceKey != cardKey)
            ++cardIndex;
        ASSERT_LT(cardIndex, found.interfaceNum);
    }

    Place m_place = Place::gigeVision;
    std::optional<Sim::Rig> m_rig;
    std::shared_ptr<Cards::CardRig> m_cardRig;
    bool m_usb3Plugged = false;
    IQX_FG_IF_HANDLE m_card = nullptr;
};

} // namespace Connection
