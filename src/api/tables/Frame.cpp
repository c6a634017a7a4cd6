// The frame table: one share of a CFrame.

#include "api/tables/Frame.h"

#include <algorithm>

namespace Korva::GenICam::Tables {

struct FrameFields {
    CFrame frame;
};

template <>
struct TKind<GENICAM_Frame> {
    using Body = TBody<void, FrameFields>;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_Frame& table);
};

namespace {

CFrame* frameFor(GENICAM_Frame* thiz, DUzEre::CallSite site = {})
{
    auto* body = bodyFor(thiz, "thiz is null.", "pFrameBody is null.", site);
    return body ? &body->fields.frame : nullptr;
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
    using Owners = TOwners<GENICAM_Frame>;
    std::unique_ptr<GENICAM_Frame> table = Owners::make();
    std::unique_ptr<BodyOf<GENICAM_Frame>> body(table ? new (std::nothrow) BodyOf<GENICAM_Frame> : nullptr);
    if (!body) {
        logError(site, "alloc memory fail.");
        return nullptr;
    }
    body->fields.frame = frame;
    return Owners::own(std::move(table), std::move(body));
}

} // namespace Korva::GenICam::Tables
