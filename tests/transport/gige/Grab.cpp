#include "Grab.h"

#include "qxsdk/component/Component.h"

namespace Korva::KRGenTL {
namespace {

const Component::ClassID gigeVision("GigeVision");

} // namespace

Grab::Grab(Sim::Camera& simulated, const Sim::Link& link, uint32_t permission)
    : Grab(simulated, adapterOn(link), openedOn(link, permission))
{}

Grab::Grab(Sim::Camera& simulated, TLInterfacePtr adapter, TLDevicePtr opened)
    : camera(simulated), interface(std::move(adapter)), device(std::move(opened)),
      stream(Component::getComponentInstance<ITLStream>(uint16_t{0}, gigeVision, "")),
      m_noteLoss([this](const structStreamEventInfo& event) {
          if (event.kind == structStreamEventInfo::kindFrameError)
              losses.add(std::to_string(event.blockId) + " event " + std::to_string(event.streamEvent));
      })
{
    require(device->attachStreamEvent(m_noteLoss), "subscribing");
    require(device->openStreamChannel(stream, 0), "opening the stream channel");
}

Grab::~Grab()
{
    device->detachStreamEvent(m_noteLoss, true);
}

void Grab::announceBuffers(uint32_t count)
{
    const uint32_t size = camera.peek(Sim::Reg::PayloadSize);
    stream->setBufferCount(count);
    stream->setPayLoadSize(size);
    for (uint32_t i = 0; i < count; ++i) {
        const auto frame = Component::getComponentInstance<ITLFrameBuffer>(interface, gigeVision, "");
        require(stream->syncImageProcessInfo(frame) && frame->allocDataMem(size) && stream->queueBuffer(frame),
                "announcing a buffer");
    }
}

void Grab::start(uint32_t strategy, uint32_t bufferCount)
{
    announceBuffers(bufferCount);
    require(stream->acquisitionStart(strategy), "starting the stream");
}

TLFrameBufferPtr Grab::next(uint32_t timeoutMs)
{
    TLFrameBufferPtr frame;
    return stream->getNextBuffer(frame, timeoutMs) ? frame : nullptr;
}

Grab::Ids Grab::fetch(size_t count)
{
    Ids ids;
    while (ids.size() < count) {
        const TLFrameBufferPtr frame = next();
        if (!frame)
            break;
        EXPECT_TRUE(hasPattern(frame));
        ids.push_back(blockIdOf(frame));
        EXPECT_TRUE(stream->queueBuffer(frame));
    }
    return ids;
}

GenICam::GigEStreamStatisticsInfo Grab::counters() const
{
    GenICam::StreamStatisticsInfo statistics{};
    require(stream->getStatisticsInfo(statistics), "reading the counters");
    return statistics.gige;
}

bool Grab::received(uint32_t count) const
{
    return eventually([&] { return counters().imageReceived >= count; });
}

uint64_t blockIdOf(const TLFrameBufferPtr& frame)
{
    uint64_t id = 0;
    return frame && frame->getBlockId(id) ? id : 0;
}

testing::AssertionResult hasPattern(const TLFrameBufferPtr& frame)
{
    uint8_t* pixels = nullptr;
    uint32_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!frame || !frame->getImageBuffer(pixels) || !frame->getImageSize(size))
        return testing::AssertionFailure() << "no image";
    // A payload of chunks only has no geometry.
    if (frame->getImageWidth(width) && frame->getImageHeight(height) && size != width * height)
        return testing::AssertionFailure() << size << " bytes for " << width << " x " << height;
    if (!Sim::matchesPattern(blockIdOf(frame), pixels, size))
        return testing::AssertionFailure() << "wrong pixels in block " << blockIdOf(frame);
    return testing::AssertionSuccess();
}

} // namespace Korva::KRGenTL
