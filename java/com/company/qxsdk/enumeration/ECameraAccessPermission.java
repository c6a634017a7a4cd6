package com.company.qxsdk.enumeration;

/** What a connection may do with a GigE Vision camera. */
public enum ECameraAccessPermission {
    accessPermissionOpen(0),
    accessPermissionExclusive(1),
    accessPermissionControl(2),
    accessPermissionControlWithSwitchover(3),
    accessPermissionMonitor(4),
    accessPermissionUnknown(254),
    accessPermissionUndefined(255);

    private final int value;

    ECameraAccessPermission(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or accessPermissionUndefined. */
    public static ECameraAccessPermission getEnumByValue(int value) {
        for (ECameraAccessPermission each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return accessPermissionUndefined;
    }
}
