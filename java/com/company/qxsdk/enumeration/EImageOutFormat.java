package com.company.qxsdk.enumeration;

/** What the image bytes of a FrameData hold. */
public enum EImageOutFormat {
    imageOutFormatRaw(0),
    imageOutFormatBGR24(1),
    imageOutFormatRGB24(2),
    imageOutFormatMono8(3),
    imageOutFormatBGRA32(4),
    imageOutFormatUndefined(255);

    private final int value;

    EImageOutFormat(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or null when the number has none. */
    public static EImageOutFormat getEnumByValue(int value) {
        for (EImageOutFormat each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return null;
    }
}
