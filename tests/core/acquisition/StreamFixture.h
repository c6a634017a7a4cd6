#pragma once

#include "core/CameraFixture.h"
#include "core/acquisition/InternalStreamSource.h"
#include "qxsdk/infra/Error.h"
#include "support/Environment.h"

#include <stdexcept>

/// A connected camera and a source on its first channel.
class StreamFixture : public CameraFixture {
protected:
    using Frame = Korva::GenICam::CFrame;
    using Source = Korva::GenICam::CInternalStreamSource;

    /// Only ends a failing test.
    static constexpr uint32_t LongWait = 20'000;

    void TearDown() override
    {
        source.reset();
        CameraFixture::TearDown();
    }

    void openSource(Sim::CameraConfig config = {})
    {
        connect(std::move(config));
        source = std::make_unique<Source>(camera, 0);
        // On a loaded machine the simulator may pause in the middle of a frame.
        source->setInterPacketTimeout(2000);
    }

    Frame fetch()
    {
        Frame frame;
        if (!source->getFrame(frame, LongWait))
            throw std::runtime_error("no frame");
        return frame;
    }

    /// For a camera that is `triggered`, and so sends nothing by itself.
    Frame sendAndFetch()
    {
        sim().sendFrames();
        return fetch();
    }

    static bool isWhole(const Frame& frame)
    {
        return Sim::matchesPattern(frame.getBlockId(), frame.getImage(), frame.getImageSize());
    }

    std::unique_ptr<Source> source;
};

/// Whether a call failed, and left that last error.
inline testing::AssertionResult failsWith(bool result, int code)
{
    const int error = Korva::Infra::getLastError();
    if (!result && error == code)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "result " << result << ", last error " << error;
}
