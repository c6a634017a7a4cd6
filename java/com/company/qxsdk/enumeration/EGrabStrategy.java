package com.company.qxsdk.enumeration;

/** Which of the waiting frames a fetch returns. */
public enum EGrabStrategy {
    grabStrategySequential(0),
    grabStrategyLatestImage(1),
    grabStrategyUpcomingImage(2);

    private final int value;

    EGrabStrategy(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or null when the number has none. */
    public static EGrabStrategy getEnumByValue(int value) {
        for (EGrabStrategy each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return null;
    }
}
