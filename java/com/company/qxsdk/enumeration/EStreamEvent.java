package com.company.qxsdk.enumeration;

/** What happened to a frame of a stream. */
public enum EStreamEvent {
    streamEventNormal(1),
    streamEventLostPacket(3),
    streamEventImageError(4),
    streamEventStreamChannelError(5),
    streamEventTooManyConsecutiveResends(6),
    streamEventTooManyLostPacket(7),
    streamEventTooManyResendRequests(8);

    private final int value;

    EStreamEvent(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or null when the number has none. */
    public static EStreamEvent getEnumByValue(int value) {
        for (EStreamEvent each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return null;
    }
}
