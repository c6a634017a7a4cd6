package com.company.qxsdk.enumeration;

/**
 * The pixel format of a frame: a code of the GenICam pixel format naming convention.
 *
 * <p>A camera may report numbers that have no name here; getEnumByValue gives those an object of their own, so that no
 * number is lost.
 */
public final class EPixelType extends NumberedValue {
    public static final EPixelType pixelTypeMono1p = new EPixelType(0x01010037, "pixelTypeMono1p");
    public static final EPixelType pixelTypeMono2p = new EPixelType(0x01020038, "pixelTypeMono2p");
    public static final EPixelType pixelTypeMono4p = new EPixelType(0x01040039, "pixelTypeMono4p");
    public static final EPixelType pixelTypeMono8 = new EPixelType(0x01080001, "pixelTypeMono8");
    public static final EPixelType pixelTypeMono8S = new EPixelType(0x01080002, "pixelTypeMono8S");
    public static final EPixelType pixelTypeMono10 = new EPixelType(0x01100003, "pixelTypeMono10");
    public static final EPixelType pixelTypeMono10Packed = new EPixelType(0x010C0004, "pixelTypeMono10Packed");
    public static final EPixelType pixelTypeMono12 = new EPixelType(0x01100005, "pixelTypeMono12");
    public static final EPixelType pixelTypeMono12Packed = new EPixelType(0x010C0006, "pixelTypeMono12Packed");
    public static final EPixelType pixelTypeMono14 = new EPixelType(0x01100025, "pixelTypeMono14");
    public static final EPixelType pixelTypeMono16 = new EPixelType(0x01100007, "pixelTypeMono16");
    public static final EPixelType pixelTypeBayerGR8 = new EPixelType(0x01080008, "pixelTypeBayerGR8");
    public static final EPixelType pixelTypeBayerRG8 = new EPixelType(0x01080009, "pixelTypeBayerRG8");
    public static final EPixelType pixelTypeBayerGB8 = new EPixelType(0x0108000A, "pixelTypeBayerGB8");
    public static final EPixelType pixelTypeBayerBG8 = new EPixelType(0x0108000B, "pixelTypeBayerBG8");
    public static final EPixelType pixelTypeBayerGR10 = new EPixelType(0x0110000C, "pixelTypeBayerGR10");
    public static final EPixelType pixelTypeBayerRG10 = new EPixelType(0x0110000D, "pixelTypeBayerRG10");
    public static final EPixelType pixelTypeBayerGB10 = new EPixelType(0x0110000E, "pixelTypeBayerGB10");
    public static final EPixelType pixelTypeBayerBG10 = new EPixelType(0x0110000F, "pixelTypeBayerBG10");
    public static final EPixelType pixelTypeBayerGR12 = new EPixelType(0x01100010, "pixelTypeBayerGR12");
    public static final EPixelType pixelTypeBayerRG12 = new EPixelType(0x01100011, "pixelTypeBayerRG12");
    public static final EPixelType pixelTypeBayerGB12 = new EPixelType(0x01100012, "pixelTypeBayerGB12");
    public static final EPixelType pixelTypeBayerBG12 = new EPixelType(0x01100013, "pixelTypeBayerBG12");
    public static final EPixelType pixelTypeBayerGR10Packed = new EPixelType(0x010C0026, "pixelTypeBayerGR10Packed");
    public static final EPixelType pixelTypeBayerRG10Packed = new EPixelType(0x010C0027, "pixelTypeBayerRG10Packed");
    public static final EPixelType pixelTypeBayerGB10Packed = new EPixelType(0x010C0028, "pixelTypeBayerGB10Packed");
    public static final EPixelType pixelTypeBayerBG10Packed = new EPixelType(0x010C0029, "pixelTypeBayerBG10Packed");
    public static final EPixelType pixelTypeBayerGR12Packed = new EPixelType(0x010C002A, "pixelTypeBayerGR12Packed");
    public static final EPixelType pixelTypeBayerRG12Packed = new EPixelType(0x010C002B, "pixelTypeBayerRG12Packed");
    public static final EPixelType pixelTypeBayerGB12Packed = new EPixelType(0x010C002C, "pixelTypeBayerGB12Packed");
    public static final EPixelType pixelTypeBayerBG12Packed = new EPixelType(0x010C002D, "pixelTypeBayerBG12Packed");
    public static final EPixelType pixelTypeBayerGR16 = new EPixelType(0x0110002E, "pixelTypeBayerGR16");
    public static final EPixelType pixelTypeBayerRG16 = new EPixelType(0x0110002F, "pixelTypeBayerRG16");
    public static final EPixelType pixelTypeBayerGB16 = new EPixelType(0x01100030, "pixelTypeBayerGB16");
    public static final EPixelType pixelTypeBayerBG16 = new EPixelType(0x01100031, "pixelTypeBayerBG16");
    public static final EPixelType pixelTypeMono1c = new EPixelType(0x012000FF, "pixelTypeMono1c");
    public static final EPixelType pixelTypeRGB8Packed = new EPixelType(0x02180014, "pixelTypeRGB8Packed");
    public static final EPixelType pixelTypeBGR8Packed = new EPixelType(0x02180015, "pixelTypeBGR8Packed");
    public static final EPixelType pixelTypeRGBA8Packed = new EPixelType(0x02200016, "pixelTypeRGBA8Packed");
    public static final EPixelType pixelTypeBGRA8Packed = new EPixelType(0x02200017, "pixelTypeBGRA8Packed");
    public static final EPixelType pixelTypeRGB10Packed = new EPixelType(0x02300018, "pixelTypeRGB10Packed");
    public static final EPixelType pixelTypeBGR10Packed = new EPixelType(0x02300019, "pixelTypeBGR10Packed");
    public static final EPixelType pixelTypeRGB12Packed = new EPixelType(0x0230001A, "pixelTypeRGB12Packed");
    public static final EPixelType pixelTypeBGR12Packed = new EPixelType(0x0230001B, "pixelTypeBGR12Packed");
    public static final EPixelType pixelTypeYUV411Packed = new EPixelType(0x020C001E, "pixelTypeYUV411Packed");
    public static final EPixelType pixelTypeYUV422Packed = new EPixelType(0x0210001F, "pixelTypeYUV422Packed");
    public static final EPixelType pixelTypeRGB8Planar = new EPixelType(0x02180021, "pixelTypeRGB8Planar");
    public static final EPixelType pixelTypeRGB10Planar = new EPixelType(0x02300022, "pixelTypeRGB10Planar");
    public static final EPixelType pixelTypeRGB12Planar = new EPixelType(0x02300023, "pixelTypeRGB12Planar");
    public static final EPixelType pixelTypeRGB16Planar = new EPixelType(0x02300024, "pixelTypeRGB16Planar");
    public static final EPixelType pixelTypeUndefined = new EPixelType(0xFFFFFFFF, "pixelTypeUndefined");

    private static final EPixelType[] NAMED = {
        pixelTypeMono1p, pixelTypeMono2p, pixelTypeMono4p, pixelTypeMono8, pixelTypeMono8S, pixelTypeMono10,
        pixelTypeMono10Packed, pixelTypeMono12, pixelTypeMono12Packed, pixelTypeMono14, pixelTypeMono16,
        pixelTypeBayerGR8, pixelTypeBayerRG8, pixelTypeBayerGB8, pixelTypeBayerBG8, pixelTypeBayerGR10,
        pixelTypeBayerRG10, pixelTypeBayerGB10, pixelTypeBayerBG10, pixelTypeBayerGR12, pixelTypeBayerRG12,
        pixelTypeBayerGB12, pixelTypeBayerBG12, pixelTypeBayerGR10Packed, pixelTypeBayerRG10Packed,
        pixelTypeBayerGB10Packed, pixelTypeBayerBG10Packed, pixelTypeBayerGR12Packed, pixelTypeBayerRG12Packed,
        pixelTypeBayerGB12Packed, pixelTypeBayerBG12Packed, pixelTypeBayerGR16, pixelTypeBayerRG16,
        pixelTypeBayerGB16, pixelTypeBayerBG16, pixelTypeMono1c, pixelTypeRGB8Packed, pixelTypeBGR8Packed,
        pixelTypeRGBA8Packed, pixelTypeBGRA8Packed, pixelTypeRGB10Packed, pixelTypeBGR10Packed, pixelTypeRGB12Packed,
        pixelTypeBGR12Packed, pixelTypeYUV411Packed, pixelTypeYUV422Packed, pixelTypeRGB8Planar, pixelTypeRGB10Planar,
        pixelTypeRGB12Planar, pixelTypeRGB16Planar, pixelTypeUndefined
    };

    private EPixelType(int value, String name) {
        super(value, name);
    }

    /** The named constant of a number, or else a new object that holds it. Never null. */
    public static EPixelType getEnumByValue(int value) {
        EPixelType constant = named(NAMED, value);
        return constant != null ? constant : new EPixelType(value, null);
    }
}
