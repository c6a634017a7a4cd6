package com.company.qxsdk.enumeration;

/** What a frame, or a part of it, carries. */
public enum EPayloadType {
    payloadImage(1),
    payloadRawData(2),
    payloadFile(3),
    payloadChunkData(4),
    payloadExtChunkData(5),
    payloadJpeg(6),
    payloadDeviceSpecific(32768),
    payloadUndefined(32769);

    private final int value;

    EPayloadType(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or payloadUndefined. */
    public static EPayloadType getEnumByValue(int value) {
        for (EPayloadType each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return payloadUndefined;
    }
}
