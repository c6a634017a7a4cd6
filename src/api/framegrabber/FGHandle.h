#pragma once

#include "api/common/Call.h"
#include "api/common/CallbackSlot.h"
#include "api/common/CameraSession.h"
#include "api/common/EventLink.h"
#include "api/common/FrameRecord.h"
#include "api/common/ImageProcessor.h"
#include "qxsdk/iqx_fg.h"

#include <atomic>
#include <memory>

namespace Korva::GenICam {

/// What the objects behind both kinds of frame-grabber handle have in common: a device with its stream source, event
/// subscription and frame thread, the image calls' buffers, and the message events.
///
/// The registry owns the objects; every export holds a reference to one while it runs, and every event while it is
/// delivered, so that an object may go on any thread.
class CFGHandle : public std::enable_shared_from_this<CFGHandle> {
public:
    virtual ~CFGHandle();
    CFGHandle(const CFGHandle&) = delete;
    CFGHandle& operator=(const CFGHandle&) = delete;

    const char* getSerialNumber() const { return m_session.getSerialNumber(); }
    /// Never empty.
    ICameraPtr getCamera() const { return m_session.getCamera(); }
    IStreamSourcePtr getStreamSource() const { return m_session.getStreamSource(); }
    CCameraSession& session() { return m_session; }
    CImageSaver& imageSaver() { return m_imageSaver; }
    /// What each frame handed out through the handle keeps until it is released, so that the registry can tell, once
    /// the handle is closed, whether one is still held.
    const std::shared_ptr<const void>& frameMark() const { return m_frameMark; }

    /// Whether the application has chosen the number of stream buffers.
    bool isBufferCountSet() const { return m_bufferCountSet; }
    void setBufferCountSet(bool set) { m_bufferCountSet = set; }

    /// Each answers IQX_OK, or IQX_ERR_OBJECT_MISSING after logging.
    int createStreamSource(DUzEre::CallSite site = {});
    int createEventSubscribe(DUzEre::CallSite site = {});

    /// Ends the frame thread and disconnects. On success the stream source and the subscription go too.
    virtual bool disConnect(DUzEre::CallSite site = {});

    /// A procedure starts the frame thread; a null one stops the calls.
    int attachGrabbing(TCallback<IQX_Frame> callback);

    int subscribeMsgChannelArg(const CCall& call, TCallback<const IQX_FG_SMsgChannelArg> callback);

    /// Detaches every event procedure from the subscription and forgets the application's procedures, so that no
    /// event reaches them afterwards.
    virtual void unsubscribeArgsAll();

    /// The application's procedures: the frame procedure and those of each kind of event.
    struct Procedures {
        TCallback<IQX_Frame> frames;
        TCallback<const IQX_FG_SMsgChannelArg> messages;
        TCallback<const IQX_SConnectArg> connection;
    };
    virtual Procedures procedures();
    /// Attaches them again, as after a close that the device refused.
    virtual void restore(const Procedures& procedures);
    /// Whether the handle has the stream and the subscription that an open sets up.
    bool holdsSession() const;
    /// Whether the handle has all that an open sets up, its device connected too, which a second open then leaves as
    /// it is.
    bool isSetUp() const;

protected:
    template <class Record, class CRecord>
    struct Kind {
        std::unique_ptr<TEventLink<Record>> link; ///< made once the object has its owner
        TCallbackSlot<const CRecord> slot;
    };

    CFGHandle(const ICameraPtr& camera, const char* pumpName);
    /// Makes the links, which hold the object weakly.
    virtual void linkEvents();

    template <class Record, class CRecord>
    int subscribe(const CCall& call, Kind<Record, CRecord>& kind, TCallback<const CRecord> callback);
    template <class Record, class CRecord>
    void drop(Kind<Record, CRecord>& kind, IEventSubscribe* events);
    template <class Record, class CRecord>
    void resubscribe(Kind<Record, CRecord>& kind, TCallback<const CRecord> callback);

    template <class Record, class Self>
    std::unique_ptr<TEventLink<Record>> linkTo(void (*deliver)(Self&, const Record&),
                                               typename TEventLink<Record>::Operation subscribe,
                                               typename TEventLink<Record>::Operation unsubscribe);

    CCameraSession m_session;

private:
    static void deliverMessage(CFGHandle& handle, const SMsgEventArg& event);

    CImageSaver m_imageSaver;
    const std::shared_ptr<const void> m_frameMark = makeFrameMark();
    std::atomic<bool> m_bufferCountSet = false;
    Kind<SMsgEventArg, IQX_FG_SMsgChannelArg> m_messages;
};

/// The object behind an IQX_FG_DEV_HANDLE: a camera behind a capture card.
class DeviceHandle : public CFGHandle {
public:
    static std::shared_ptr<DeviceHandle> create(const ICameraPtr& camera);
    ~DeviceHandle() override;

    /// Whether the camera's geometry and pixel format are copied to its CameraLink card.
    bool isSyncToCard() const { return m_syncToCard; }
    void setSyncToCard(bool sync) { m_syncToCard = sync; }

    int subscribeConnect(const CCall& call, TCallback<const IQX_SConnectArg> callback);
    void unsubscribeArgsAll() override;
    Procedures procedures() override;
    void restore(const Procedures& procedures) override;

private:
    explicit DeviceHandle(const ICameraPtr& camera);
    void linkEvents() override;
    static void deliverConnection(DeviceHandle& handle, const SConnectArg& event);

    std::atomic<bool> m_syncToCard = false;
    Kind<SConnectArg, IQX_SConnectArg> m_connection;
};

/// The object behind an IQX_FG_IF_HANDLE: a capture card, whose own camera object holds its features.
class FG_DeviceHandle : public CFGHandle {
public:
    static std::shared_ptr<FG_DeviceHandle> create(const ICameraPtr& card);

    /// As a camera's, with a line at each step.
    bool disConnect(DUzEre::CallSite site = {}) override;

private:
    explicit FG_DeviceHandle(const ICameraPtr& card);
};

} // namespace Korva::GenICam
