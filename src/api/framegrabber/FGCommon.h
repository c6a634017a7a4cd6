#pragma once

#include "api/common/HandleTable.h"
#include "api/framegrabber/FGHandle.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Korva::GenICam {

/// The technology numbers of the capture cards and of the cameras behind them.
inline constexpr uint32_t fgCLCard = ICamera::typeCLCaptureCard;
inline constexpr uint32_t fgCLCamera = ICamera::typeCLCardCamera;
inline constexpr uint32_t fgCXPCard = ICamera::typeCXPCaptureCard;
inline constexpr uint32_t fgCXPCamera = ICamera::typeCXPCamera;
inline constexpr uint32_t fgGigECard = ICamera::typeGigECaptureCard;
inline constexpr uint32_t fgGigECamera = ICamera::typeGigECardCamera;

/// The text that a capture card's port and the camera behind it have in common, as the card's technology reads it;
/// empty for a technology that has none.
std::string cardTextOf(CameraTypes::stCardInterfaceInfo& info, uint32_t cardTechnology);

/// The registry behind the IQX_FG_ calls: the objects behind the handles, which cameras were opened behind which card,
/// and the ports of the enumerated cards. A handle is an object's address, and is only ever compared, so any value is
/// safe to look up. Any thread may call; no two of its locks are ever held at once.
class IQX_FGCommon {
public:
    /// Which handle owns a stream.
    enum StreamOwner : uint32_t { ownerUnknown = 0, ownerCard = 1, ownerCamera = 16 };

    static IQX_FGCommon& getInstance();
    /// Use getInstance().
    IQX_FGCommon() = default;

    /// A card or camera has one handle: asking again gives the same. IQX_ERR_OBJECT_MISSING for an empty device.
    int createFGDeviceHandle(IQX_FG_IF_HANDLE* handle, const ICameraPtr& card, DUzEre::CallSite site = {});
    int createDeviceHandle(IQX_FG_DEV_HANDLE* handle, const ICameraPtr& camera, DUzEre::CallSite site = {});
    /// Drops the handle and disconnects its device; the object goes with its last reference. IQX_ERR_HANDLE for an
    /// unknown handle.
    int destroyFGDeviceHandle(const void* handle);
    int destroyDeviceHandle(const void* handle);

    /// Which handles a frame may go back through.
    enum class FrameReturn { eitherKind, cardsOnly };
    /// Whether a frame may go back through the handle: while the handle is open, and after its close for as long as a
    /// frame that came through it is held. A frame needs no device, so this is all that a release asks of a handle.
    bool takesFramesBack(const void* handle, FrameReturn kinds);
    /// The frame mark of an open handle, or null.
    std::shared_ptr<const void> frameMarkOf(const void* handle);

    std::shared_ptr<FG_DeviceHandle> getFGDeviceHandleSptr(const void* handle);
    std::shared_ptr<DeviceHandle> getDeviceHandleSptr(const void* handle);
    /// True for anything but a card handle, which is how the calls that take either kind tell them apart.
    bool isNotFGDeviceHandle(const void* handle);
    /// The handle of an open card, or null.
    void* getFGDeviceHandleByIfCameraPtr(const ICameraPtr& card);

    /// Lists a camera handle under a card handle, once. IQX_ERR_HANDLE when either is null.
    int addHandleToKeyList(const void* card, const void* camera);
    /// Removes a camera handle from every card's list.
    int removeHandleFromKeyLists(const void* camera);
    /// The card that lists the camera, or null.
    void* getFGDeviceHandleByDevHandle(const void* camera);
    /// The first camera that the card lists, or null.
    void* getDevHandleByFGDeviceHandle(const void* card);

    /// The handle whose object owns the stream of the device behind `handle`, or null. A CameraLink or CoaXPress card
    /// streams for its camera; a camera behind a GigE card streams itself.
    void* getStreamRealDeviceHandle(const void* handle, uint32_t& owner, DUzEre::CallSite site = {});
    /// The same, as the owner's object.
    std::shared_ptr<CFGHandle> getStreamOwner(const void* handle, DUzEre::CallSite site = {});

    /// Records the port of a CameraLink or CoaXPress card under its card text.
    void addCardPortKey(const ICameraPtr& card);
    /// "Port" and the number of the card port with this text; empty when none is known.
    std::string getPortKeyByCardText(const std::string& text);
    /// Forgets the ports of the cards whose technology bits are in the mask.
    void removeKeysByInterfaceType(uint32_t mask);

    /// The cameraType of IQX_StreamStatisticsInfo for a technology; 255 for one without capture-card statistics.
    static uint32_t getStatisticsTypeByDeviceType(uint32_t technology);

    /// "a.b.c.d", the most significant byte first.
    static Infra::CString ipToString(uint32_t address);
    /// The address of four numbers of 0 to 255 with dots between them; -1 for a null or malformed text, so that
    /// 255.255.255.255 stays apart from a failure.
    static int64_t stringToIp(const char* text);
    static std::string toDecimalString(uint32_t number);

private:
    struct Port {
        std::string key;
        uint32_t technology;
    };

    /// A handle that was closed while frames may still be held that came through it.
    struct ClosedHandle {
        const void* handle;
        std::weak_ptr<const void> frames; ///< the object's frame mark
        bool card;
    };

    template <class Handle>
    int create(THandleTable<Handle>& table, void** handle, const ICameraPtr& device, const char* name,
               DUzEre::CallSite site);
    template <class Handle>
    int destroy(THandleTable<Handle>& table, const void* handle);
    /// Also forgets the closed handles of which no frame is held any more.
    void rememberClosed(const void* handle, const std::shared_ptr<const void>& frameMark, bool card);

    THandleTable<FG_DeviceHandle> m_cards;
    THandleTable<DeviceHandle> m_cameras;

    std::mutex m_listMutex; ///< guards m_cardLists
    std::map<const void*, std::vector<const void*>> m_cardLists;

    std::mutex m_portMutex; ///< guards m_ports
    std::map<std::string, Port> m_ports;

    std::mutex m_closedMutex; ///< guards m_closed
    std::vector<ClosedHandle> m_closed;
};

} // namespace Korva::GenICam
