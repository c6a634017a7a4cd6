package com.company.qxsdk.enumeration;

/** How GigE Vision cameras are looked for. */
public enum EDiscoveryMode {
    broadcast(0),
    unicast(1),
    extendBroadcast(2),
    extendUnicast(3);

    private final int value;

    EDiscoveryMode(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or null when the number has none. */
    public static EDiscoveryMode getEnumByValue(int value) {
        for (EDiscoveryMode each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return null;
    }
}
