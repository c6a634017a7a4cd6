// The frame table: one share of a CFrame.

#include "api/tables/Frame.h"

#include "api/common/LiveSlots.h"
#include "foundation/utils/NeverDestroyed.h"

#include <algorithm>

namespace Korva::GenICam::Tables {

struct FrameBody {
    CFrame frame;
};

template <>
struct TKind<GENICAM_Frame> {
    using Body = FrameBody;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_Frame& table);
};

namespace {

/// A frame table, which stands in its slot for good: the caller calls through it, also once too often.
struct FrameFace {
    FrameFace() noexcept;
    void begin(FrameBody& body) noexcept { std::atomic_ref(table.priv).store(&body, std::memory_order_relaxed); }
    void end() noexcept { std::atomic_ref(table.priv).store(nullptr, std::memory_order_relaxed); }

    GENICAM_Frame table{};
};

/// A caller names a table by its address alone, so one that was released names another frame only after at least this
/// many more were released, as genicam_tables.h says.
constexpr uint32_t ReleasedTablesKept = 1024;
using FrameTables = TLiveSlots<FrameBody, FrameFace, ReleasedTablesKept>;

/// Tables still held when the process ends stay held, for their streams may be gone by then.
FrameTables& frameTables()
{
    static NeverDestroyed<FrameTables> tables;
    return *tables;
}

/// The token of a frame table that holds a frame; 0 for one released, or a copy that the caller made of one.
FrameTables::Token tokenOf(GENICAM_Frame* thiz)
{
    const auto* body = static_cast<const FrameBody*>(std::atomic_ref(thiz->priv).load(std::memory_order_relaxed));
    return body && &FrameTables::faceOf(*body).table == thiz ? FrameTables::tokenOf(*body) : 0;
}

/// addRef and release of a frame table, which tell a table that holds no frame.
template <bool (FrameTables::*change)(FrameTables::Token)>
int changeOwners(GENICAM_Frame* thiz, DUzEre::CallSite site = {})
{
    if (!thiz) {
        logError(site, TKind<GENICAM_Frame>::nullTable);
        return -1;
    }
    if (!(frameTables().*change)(tokenOf(thiz))) {
        logError(site, "input param is invalid.");
        return -1;
    }
    return 0;
}

int addRef(GENICAM_Frame* thiz)
{
    return changeOwners<&FrameTables::addOwner>(thiz);
}

int release(GENICAM_Frame* thiz)
{
    return changeOwners<&FrameTables::dropOwner>(thiz);
}

FrameFace::FrameFace() noexcept
{
    table.addRef = &addRef;
    table.release = &release;
    TKind<GENICAM_Frame>::fill(table);
}

/// The frame of a table, or of a copy of one that the caller made, while the table holds it.
CFrame* frameFor(GENICAM_Frame* thiz, DUzEre::CallSite site = {})
{
    auto* body = bodyFor(thiz, "thiz is null.", "pFrameBody is null.", site);
    // A copy keeps the address of the body after the table's release has ended it.
    if (body && !FrameTables::tokenOf(*body)) {
        logError(site, "pFrameBody is null.");
        return nullptr;
    }
    return body ? &body->frame : nullptr;
}

/// Forwards to a getter of CFrame.
template <class Result, class Getter>
Result forward(GENICAM_Frame* thiz, Result failure, Getter getter, DUzEre::CallSite site = {})
{
    CFrame* frame = frameFor(thiz, site);
    return frame ? guarded(
                       failure, [&] { return static_cast<Result>((frame->*getter)()); }, site)
                 : failure;
}

GENICAM_Frame* clone(GENICAM_Frame* thiz)
{
    CFrame* frame = frameFor(thiz);
    return frame ? guarded<GENICAM_Frame*>(nullptr, [&] { return makeFrameTable(frame->clone()); }) : nullptr;
}

void reset(GENICAM_Frame* thiz)
{
    if (CFrame* frame = frameFor(thiz))
        frame->reset();
}

int valid(GENICAM_Frame* thiz)
{
    CFrame* frame = frameFor(thiz);
    return frame && frame->valid() ? 0 : -1;
}

const void* getImage(GENICAM_Frame* thiz)
{
    return forward<const void*>(thiz, nullptr, &CFrame::getImage);
}

uint32_t getFrameStatus(GENICAM_Frame* thiz)
{
    return forward<uint32_t>(thiz, 0, &CFrame::getFrameStatus);
}

uint32_t getImageWidth(GENICAM_Frame* thiz)
{
    return forward<uint32_t>(thiz, 0, &CFrame::getImageWidth);
}

uint32_t getImageHeight(GENICAM_Frame* thiz)
{
    return forward<uint32_t>(thiz, 0, &CFrame::getImageHeight);
}

uint32_t getImageSize(GENICAM_Frame* thiz)
{
    return forward<uint32_t>(thiz, 0, &CFrame::getImageSize);
}

uint32_t getImagePixelFormat(GENICAM_Frame* thiz)
{
    return forward<uint32_t>(thiz, 0xFFFFFFFF, &CFrame::getImagePixelFormat);
}

uint64_t getImageTimeStamp(GENICAM_Frame* thiz)
{
    return forward<uint64_t>(thiz, 0, &CFrame::getImageTimeStamp);
}

uint64_t getBlockId(GENICAM_Frame* thiz)
{
    return forward<uint64_t>(thiz, 0, &CFrame::getBlockId);
}

int getPayLoadTypes(GENICAM_Frame* thiz, uint32_t* pPayloadTypes, uint32_t* pTypeCount)
{
    const DUzEre::CallSite site;
    if (!pPayloadTypes || !pTypeCount) {
        logError(site, "thiz is null.");
        return -1;
    }
    CFrame* frame = frameFor(thiz);
    if (!frame)
        return -1;
    return guarded(-1, [&] {
        Infra::TVector<CFrame::EPayloadType> types;
        if (!frame->getPayLoadTypes(types)) {
            logError(site, "getPayLoadTypes fail.");
            return -1;
        }
        const auto count = std::min(static_cast<uint32_t>(types.size()), *pTypeCount);
        std::copy_n(types.begin(), count, pPayloadTypes);
        *pTypeCount = count;
        return 0;
    });
}

uint32_t getChunkCount(GENICAM_Frame* thiz)
{
    return forward<uint32_t>(thiz, 0, &CFrame::getChunkCount);
}

int getChunkDataByIndex(GENICAM_Frame* thiz, uint32_t index, uint32_t* pChunkID, GENICAM_TextRow* pParamNames,
                        uint32_t* pParamCount)
{
    const DUzEre::CallSite site;
    if (!thiz || !pChunkID || !pParamNames || !pParamCount) {
        logError(site, "input param is null.");
        return -1;
    }
    CFrame* frame = frameFor(thiz);
    if (!frame)
        return -1;
    return guarded(-1, [&] {
        Infra::TVector<Infra::CString> names;
        if (!frame->getChunkDataByIndex(index, *pChunkID, names)) {
            logError(site, "getChunkDataByIndex fail.");
            return -1;
        }
        const auto count = std::min(static_cast<uint32_t>(names.size()), *pParamCount);
        for (uint32_t i = 0; i < count; ++i)
            copyText(pParamNames[i], names[i].view());
        *pParamCount = count;
        return 0;
    });
}

uint32_t getImagePaddingX(GENICAM_Frame* thiz)
{
    return forward<uint32_t>(thiz, 0, &CFrame::getImagePadddingX);
}

uint32_t getImagePaddingY(GENICAM_Frame* thiz)
{
    return forward<uint32_t>(thiz, 0, &CFrame::getImagePadddingY);
}

} // namespace

void TKind<GENICAM_Frame>::fill(GENICAM_Frame& table)
{
    table.clone = &clone;
    table.reset = &reset;
    table.valid = &valid;
    table.getImage = &getImage;
    table.getFrameStatus = &getFrameStatus;
    table.getImageWidth = &getImageWidth;
    table.getImageHeight = &getImageHeight;
    table.getImageSize = &getImageSize;
    table.getImagePixelFormat = &getImagePixelFormat;
    table.getImageTimeStamp = &getImageTimeStamp;
    table.getBlockId = &getBlockId;
    table.getPayLoadTypes = &getPayLoadTypes;
    table.getChunkCount = &getChunkCount;
    table.getChunkDataByIndex = &getChunkDataByIndex;
    table.getImagePaddingX = &getImagePaddingX;
    table.getImagePaddingY = &getImagePaddingY;
}

GENICAM_Frame* makeFrameTable(const CFrame& frame, DUzEre::CallSite site)
{
    const FrameTables::Token token = frameTables().add(FrameBody{frame});
    if (!token) {
        logError(site, "alloc memory fail.");
        return nullptr;
    }
    return &frameTables().faceOf(token).table;
}

} // namespace Korva::GenICam::Tables
