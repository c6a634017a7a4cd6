#pragma once

#include "qxsdk/CxxStandard.h"

#include <cstdint>

namespace Korva::GenICam {

/// The pixel format of a frame: a code of the GenICam Pixel Format Naming Convention, whose bits 16 to 23 hold the
/// bits per pixel. A camera may report codes that have no name here.
enum EPixelType : uint32_t {
    pixelTypeMono1p = 0x01010037,
    pixelTypeMono2p = 0x01020038,
    pixelTypeMono4p = 0x01040039,
    pixelTypeMono8 = 0x01080001,
    pixelTypeMono8S = 0x01080002,
    pixelTypeMono10 = 0x01100003,
    pixelTypeMono10Packed = 0x010C0004,
    pixelTypeMono12 = 0x01100005,
    pixelTypeMono12Packed = 0x010C0006,
    pixelTypeMono14 = 0x01100025,
    pixelTypeMono16 = 0x01100007,
    pixelTypeBayerGR8 = 0x01080008,
    pixelTypeBayerRG8 = 0x01080009,
    pixelTypeBayerGB8 = 0x0108000A,
    pixelTypeBayerBG8 = 0x0108000B,
    pixelTypeBayerGR10 = 0x0110000C,
    pixelTypeBayerRG10 = 0x0110000D,
    pixelTypeBayerGB10 = 0x0110000E,
    pixelTypeBayerBG10 = 0x0110000F,
    pixelTypeBayerGR12 = 0x01100010,
    pixelTypeBayerRG12 = 0x01100011,
    pixelTypeBayerGB12 = 0x01100012,
    pixelTypeBayerBG12 = 0x01100013,
    pixelTypeBayerGR10Packed = 0x010C0026,
    pixelTypeBayerRG10Packed = 0x010C0027,
    pixelTypeBayerGB10Packed = 0x010C0028,
    pixelTypeBayerBG10Packed = 0x010C0029,
    pixelTypeBayerGR12Packed = 0x010C002A,
    pixelTypeBayerRG12Packed = 0x010C002B,
    pixelTypeBayerGB12Packed = 0x010C002C,
    pixelTypeBayerBG12Packed = 0x010C002D,
    pixelTypeBayerGR16 = 0x0110002E,
    pixelTypeBayerRG16 = 0x0110002F,
    pixelTypeBayerGB16 = 0x01100030,
    pixelTypeBayerBG16 = 0x01100031,
    pixelTypeMono1c = 0x012000FF,
    pixelTypeRGB8Packed = 0x02180014,
    pixelTypeBGR8Packed = 0x02180015,
    pixelTypeRGBA8Packed = 0x02200016,
    pixelTypeBGRA8Packed = 0x02200017,
    pixelTypeRGB10Packed = 0x02300018,
    pixelTypeBGR10Packed = 0x02300019,
    pixelTypeRGB12Packed = 0x0230001A,
    pixelTypeBGR12Packed = 0x0230001B,
    pixelTypeYUV411Packed = 0x020C001E,
    pixelTypeYUV422Packed = 0x0210001F,
    pixelTypeRGB8Planar = 0x02180021,
    pixelTypeRGB10Planar = 0x02300022,
    pixelTypeRGB12Planar = 0x02300023,
    pixelTypeRGB16Planar = 0x02300024,
    pixelTypeUndefined = 0xFFFFFFFF,
};

} // namespace Korva::GenICam
