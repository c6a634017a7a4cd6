package com.company.qxsdk.enumeration;

/** The technology by which a camera is reached. */
public enum ECameraType {
    typeGige(0),
    typeU3v(1),
    typeCL(2),
    typePCIe(3),
    typeLocal(4),
    typeGenTL(5),
    typeCLCaptureCard(6),
    typeCLCardCamera(7),
    typeCXPCaptureCard(8),
    typeCXPCamera(9),
    typeGigECaptureCard(10),
    typeGigECardCamera(11),
    typeUndefined(255);

    private final int value;

    ECameraType(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or typeUndefined. */
    public static ECameraType getEnumByValue(int value) {
        for (ECameraType each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return typeUndefined;
    }
}
