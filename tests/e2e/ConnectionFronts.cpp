/*
 * Builds, tears down and grabs through the front ends, over C handles, the exported classes and
 * the function tables. A constructor that looks up its device by key throws when it gets none,
 * while the grabber and card fronts hold nothing until open(). For those two a null handle means
 * nothing to close, a rule that close(), the destructors and the card's move share.
 */
#include "e2e/ConnectionFronts.h"

#include <stdexcept>
#include <utility>

namespace Connection {
namespace {

using namespace Korva::GenICam;

/// The grab calls of a C front end.
struct GrabCalls {
    int (*start)(void* handle);
    int (*get)(void* handle, IQX_Frame* frame, uint32_t timeoutMs);
    int (*release)(void* handle, IQX_Frame* frame);
    int (*stop)(void* handle);
};
// Filled by position: start and stop have the same type, so swapping them would still compile.
constexpr GrabCalls MainGrab{IQX_StartGrabbing, IQX_GetFrame, IQX_ReleaseFrame, IQX_StopGrabbing};
constexpr GrabCalls GrabberGrab{IQX_FG_StartGrabbing, IQX_FG_GetFrame, IQX_FG_ReleaseFrame, IQX_FG_StopGrabbing};

/// Whether a grab brings a frame within the wait.
bool grabsOne(void* handle, const GrabCalls& calls)
{
    if (calls.start(handle) != IQX_OK)
        return false;
    IQX_Frame frame{};
    const bool came = calls.get(handle, &frame, FrameWaitMs) == IQX_OK;
    // Only a frame that came is given back, and before the stop, which also follows a wait that
    // ran out.
    if (came)
        calls.release(handle, &frame);
    calls.stop(handle);
    return came;
}

} // namespace

MainFront::MainFront(const std::string& key)
{
    if (IQX_CreateHandle(&m_handle, IQX_BY_CAMERA_KEY, key.c_str()) != IQX_OK)
        throw std::runtime_error("no handle of " + key);
}

MainFront::~MainFront()
{
    IQX_DestroyHandle(m_handle);
}

std::optional<bool> MainFront::grabs()
{
    return grabsOne(m_handle, MainGrab);
}

GrabberFront::~GrabberFront()
{
    if (m_handle)
        IQX_FG_CloseDevice(m_handle);
}

int GrabberFront::close()
{
    const int closed = IQX_FG_CloseDevice(m_handle);
    // A failed close keeps the handle, so the destructor tries again; after a good one, null
    // prevents a second close.
    if (closed == IQX_OK)
        m_handle = nullptr;
    return closed;
}

std::optional<bool> GrabberFront::grabs()
{
    // nullopt means no grab was tried, unlike false, a grab that failed.
    return m_streams ? std::optional(grabsOne(m_handle, GrabberGrab)) : std::nullopt;
}

// The const key is copied, but the handle is taken over, so just one of the two objects closes it.
CardFront::CardFront(CardFront&& other) noexcept
    : m_index(other.m_index), m_key(other.m_key), m_handle(std::exchange(other.m_handle, nullptr))
{}

CardFront::~CardFront()
{
    if (m_handle)
        IQX_FG_CloseInterface(m_handle);
}

int CardFront::open()
{
    IQX_FG_IF_HANDLE written = nullptr;
    const int opened = m_key.empty() ? IQX_FG_OpenInterface(m_index, &written)
                                     : IQX_FG_OpenInterfaceEx(IQX_FG_BY_KEY, m_key.c_str(), &written);
    // Writing to a local first keeps the handle of an earlier open when this one yields none.
    if (written)
        m_handle = written;
    return opened;
}

int CardFront::close()
{
    const int closed = IQX_FG_CloseInterface(m_handle);
    if (closed == IQX_OK)
        m_handle = nullptr;
    return closed;
}

ClassesFront::ClassesFront(const std::string& key) : m_camera(CSystem::getInstance().getCameraPtr(key.c_str()))
{
    if (!m_camera)
        throw std::runtime_error("the classes have no camera " + key);
}

std::optional<bool> ClassesFront::grabs()
{
    const IStreamSourcePtr stream = CSystem::getInstance().createStreamSource(m_camera);
    if (!stream || !stream->startGrabbing())
        return false;
    CFrame frame;
    const bool came = stream->getFrame(frame, FrameWaitMs);
    stream->stopGrabbing();
    return came;
}

TablesFront::TablesFront(const std::string& key)
{
    // The tables know the cameras of their own discovery, which reaches no camera behind a GigE card.
    GENICAM_System* system = nullptr;
    GENICAM_Camera* cameras = nullptr;
    uint32_t count = 0;
    // The order matters: each step uses what the previous one obtained, and the key lookup must
    // follow the discovery.
    if (GENICAM_getSystemInstance(&system) != 0 ||
        system->discovery(system, &cameras, &count, GENICAM_INTERFACE_GIGE) != 0 ||
        !(m_camera = system->getCamera(system, key.c_str())))
        throw std::runtime_error("the tables have no camera " + key);
}

} // namespace Connection
