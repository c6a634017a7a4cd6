#pragma once

#include "qxsdk/genicam/EventSubscribe.h"
#include "qxsdk/genicam/System.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

/// A front end beside the main interface that opens the camera as it comes back, and closes it again.
struct OtherFrontEnd {
    /// What an open of the other front end holds.
    struct Held {
        IQX_FG_DEV_HANDLE grabber = nullptr;
        Korva::GenICam::ICameraPtr camera;
    };

    const char* name;
    /// One try: whether this front end made the connection.
    bool (*open)(const char* key, Held& held);
    void (*close)(Held& held);
};

inline const OtherFrontEnd OtherFrontEnds[] = {
    {"FrameGrabber",
     [](const char* key, OtherFrontEnd::Held& held) {
         return IQX_FG_OpenDevice(IQX_FG_BY_KEY, key, &held.grabber) == IQX_OK;
     },
     [](OtherFrontEnd::Held& held) { EXPECT_EQ(IQX_FG_CloseDevice(held.grabber), IQX_OK); }},
    // The classes answer true for a camera that is connected already: they try only while it is not.
    {"Classes",
     [](const char* key, OtherFrontEnd::Held& held) {
         held.camera = Korva::GenICam::CSystem::getInstance().getCameraPtr(key);
         return held.camera && !held.camera->isConnected() && held.camera->connect();
     },
     [](OtherFrontEnd::Held& held) { EXPECT_TRUE(held.camera->disConnect()); }},
};

inline std::string nameOf(const testing::TestParamInfo<OtherFrontEnd>& row)
{
    return row.param.name;
}

/// Whether a handle that has been grabbing has its camera back: it streams.
inline bool streams(IQX_HANDLE handle)
{
    IQX_Frame frame;
    if (IQX_GetFrame(handle, &frame, 100) != IQX_OK)
        return false;
    EXPECT_EQ(IQX_ReleaseFrame(handle, &frame), IQX_OK);
    return true;
}

/// A slow subscriber of the classes: it holds the camera's return up until the other front end has had its try, so that
/// the handle, which takes the camera back as its return is told, comes after the other. The subscribers are told in
/// the order of their slots, which need not be the order in which they came: told of the loss after the handle, it
/// holds the events that follow up there; told of it first, it lets the handle take the loss, and holds the return.
class HeldReturn {
public:
    HeldReturn(IQX_HANDLE handle, const char* key)
        : m_events(Korva::GenICam::CSystem::getInstance().createEventSubscribe(
              Korva::GenICam::CSystem::getInstance().getCameraPtr(key)))
    {
        state().handle = handle;
        state().othersTry = false;
        state().holdTheReturn = false;
        EXPECT_TRUE(m_events && m_events->subscribeConnectArgs(m_holdUp)) << "no subscriber holds the return up";
    }
    ~HeldReturn()
    {
        release();
        if (m_events) {
            EXPECT_TRUE(m_events->unsubscribeConnectArgs(m_holdUp));
        }
    }
    HeldReturn(const HeldReturn&) = delete;
    HeldReturn& operator=(const HeldReturn&) = delete;

    /// The other front end has had its try: the events go on.
    static void release() { state().othersTry = true; }

    /// Whether the handle has taken the loss: it answers that it is getting its camera back.
    static bool tookTheLoss(IQX_HANDLE handle)
    {
        IQX_Frame frame;
        const int answer = IQX_GetFrame(handle, &frame, 0);
        if (answer == IQX_OK)
            IQX_ReleaseFrame(handle, &frame);
        return answer == IQX_ERR_RECONNECT_ACTIVE || answer == IQX_ERR_REGRAB_ACTIVE;
    }

private:
    struct State {
        std::atomic<IQX_HANDLE> handle = nullptr;
        std::atomic<bool> othersTry = false;
        std::atomic<bool> holdTheReturn = false;
    };
    static State& state()
    {
        static State held;
        return held;
    }

    const Korva::GenICam::IEventSubscribePtr m_events;
    const Korva::GenICam::IEventSubscribe::Proc<Korva::GenICam::SConnectArg> m_holdUp =
        [](const Korva::GenICam::SConnectArg& arg) {
            using Korva::GenICam::SConnectArg;
            bool hold = false;
            if (arg.event == SConnectArg::offLine) {
                hold = tookTheLoss(state().handle);
                state().holdTheReturn = !hold;
            } else if (arg.event == SConnectArg::onLine) {
                hold = state().holdTheReturn.exchange(false);
            }
            if (hold)
                eventually([] { return state().othersTry.load(); });
        };
};

/// The camera of a grabbing handle is lost (`lose`, which returns once the handle says so) and comes back (`restore`)
/// while the other front end, once the handle has taken the loss, tries to open it every 10 ms; a slow subscriber holds
/// the return up until the other has the camera. The handle waits, and takes the camera back once the other has closed
/// it: it is back within 10 s. Whatever fails, the other's open is closed and the events go on before this returns.
inline void takesTheCameraBackFromTheOther(IQX_HANDLE handle, const char* key, const OtherFrontEnd& other,
                                           const std::function<void()>& lose, const std::function<void()>& restore,
                                           bool (*isBack)(IQX_HANDLE) = streams)
{
    using namespace std::chrono_literals;
    const HeldReturn held(handle, key);
    lose();
    // The other may open the camera only once the handle knows that it lost it: else the handle takes the other's
    // connection for its own.
    EXPECT_TRUE(eventually([&] { return HeldReturn::tookTheLoss(handle); })) << "the handle did not take its loss";
    std::atomic<unsigned> tries = 0;
    OtherFrontEnd::Held opened;
    std::future<bool> got = std::async(std::launch::async, [&] {
        bool made = false;
        for (const auto until = std::chrono::steady_clock::now() + 20s;
             !made && std::chrono::steady_clock::now() < until && !IQX_IsOpen(handle);
             std::this_thread::sleep_for(10ms)) {
            ++tries;
            made = other.open(key, opened);
        }
        HeldReturn::release();
        return made;
    });
    EXPECT_TRUE(eventually([&] { return tries > 0; }));
    restore();
    if (!got.get()) {
        ADD_FAILURE() << (IQX_IsOpen(handle) ? "the handle got the camera before the other front end"
                                             : "nobody got the camera");
        return;
    }
    EXPECT_FALSE(IQX_IsOpen(handle));
    IQX_Frame frame;
    // A USB3 Vision camera's stream may be being restarted still.
    const int meanwhile = IQX_GetFrame(handle, &frame, 0);
    EXPECT_TRUE(meanwhile == IQX_ERR_RECONNECT_ACTIVE || meanwhile == IQX_ERR_REGRAB_ACTIVE) << meanwhile;
    other.close(opened);
    EXPECT_TRUE(eventually([&] { return isBack(handle); }, 10s))
        << "IQX_IsOpen answers " << IQX_IsOpen(handle) << " 10 s after the other's close";
}
