#pragma once

#include "api/common/Call.h"
#include "imaging/ImageView.h"

#include <mutex>
#include <vector>

// The image calls of a C handle. The records' pointers are not null.

/// IQX_OK, or IQX_ERR_PARAM after logging which of the record, its source and its destination is null.
#define QX_CHECK_IMAGE_RECORD(record, destination)                                                                     \
    ::Korva::GenICam::checkArguments(                                                                                  \
        {QX_ARG(record), QX_IMAGE_FIELD(record, pSrcData), QX_IMAGE_FIELD(record, destination)})
#define QX_IMAGE_FIELD(record, field)                                                                                  \
    (::Korva::GenICam::Argument{(record) ? (record)->field : nullptr, #record "->" #field})

namespace Korva::GenICam {

/// The checks that come before the handle: IQX_OK, or IQX_ERR_NOT_SUPPORTED after logging the field that they refuse,
/// its value and its range. They take a memory save's image type (BMP or JPEG), and a quality within the image type's
/// range (JPEG from 1 to 100 in memory, from 51 to 99 in a file; PNG up to 9). The save checks a file's image type.
int checkSaveRecord(const IQX_SaveImageParam& param, DUzEre::CallSite site = {});
int checkSaveRecord(const IQX_SaveImageToFileParam& param, DUzEre::CallSite site = {});

/// What a record calls the fields of its image.
struct ImageFields {
    const char* record;
    const char* width;
    const char* height;
    const char* format;
    const char* length;
};

/// Logs the field of `image` that `flaw` refuses, its value and what it takes. `serialNumber` may be null.
void logImageFlaw(const Imaging::ImageView& image, Imaging::Flaw flaw, const ImageFields& fields,
                  const char* serialNumber, DUzEre::CallSite site);

/// The length of a converted image: an odd height of a Bayer source counts as the next even one. 0 for an unknown
/// source.
uint64_t getConvertBufferSize(uint32_t width, uint32_t height, uint32_t sourceFormat, uint32_t destinationFormat);

/// The trace-level begin line of a conversion, flip or rotation; `what` names the choice that the record makes.
template <class Param>
Lines imageLines(const Param& param, const char* what, uint32_t choice)
{
    return linesAt(DUzEre::priorityTrace,
                   ", nWidth=[%u], nHeight=[%u], ePixelFormat=[%d], %s=[%d], pSrcData=[%p], nSrcDataLen=[%u], "
                   "pDstBuf=[%p], nDstBufSize=[%u]",
                   param.nWidth, param.nHeight, param.ePixelFormat, what, choice,
                   static_cast<const void*>(param.pSrcData), param.nSrcDataLen, static_cast<void*>(param.pDstBuf),
                   param.nDstBufSize);
}

int pixelConvert(const CCall& call, IQX_PixelConvertParam& param);
int flipImage(const CCall& call, IQX_FlipImageParam& param);
int rotateImage(const CCall& call, IQX_RotateImageParam& param);

/// Encodes images, in work buffers that it keeps for the next one. Any thread may call it; a save to memory and a save
/// to a file do not wait for each other.
class CImageSaver {
public:
    int saveImage(const CCall& call, IQX_SaveImageParam& param);
    int saveImageToFile(const CCall& call, const IQX_SaveImageToFileParam& param);

    /// Gives back the work buffers of saveImageToFile.
    void freeImageSaveMemory(const char* serialNumber);

    struct Workspace {
        std::mutex mutex;
        std::vector<uint8_t> converted;
        std::vector<uint8_t> encoded;
    };

private:
    Workspace m_forMemory;
    Workspace m_forFile;
};

} // namespace Korva::GenICam
