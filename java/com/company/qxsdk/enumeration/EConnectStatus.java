package com.company.qxsdk.enumeration;

/** The camera was lost, or is back. */
public enum EConnectStatus {
    lost(0),
    alive(1);

    private final int value;

    EConnectStatus(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or null when the number has none. */
    public static EConnectStatus getEnumByValue(int value) {
        for (EConnectStatus each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return null;
    }
}
