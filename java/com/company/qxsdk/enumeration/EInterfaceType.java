package com.company.qxsdk.enumeration;

/** The technology of an interface; what a discovery searches. */
public enum EInterfaceType {
    typeGige(0),
    typeUsb3(1),
    typeCL(2),
    typePCIe(3),
    typeCLCaptureCard(6),
    typeAll(255);

    private final int value;

    EInterfaceType(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or null when the number has none. */
    public static EInterfaceType getEnumByValue(int value) {
        for (EInterfaceType each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return null;
    }
}
