package com.company.qxsdk.impl;

import com.company.qxsdk.api.ICamera;

/** A camera handle, as the callbacks receive it. */
public class CameraImpl implements ICamera {
    /** The kind of a feature, which chooses the node that answers for it. */
    public enum EParameterNodeType {
        intNode(0),
        doubleNode(1),
        enumNode(2),
        boolNode(3),
        stringNode(4),
        cmdNode(5);

        private final int value;

        EParameterNodeType(int value) {
            this.value = value;
        }

        public int getValue() {
            return value;
        }

        /** The kind of a number, or null when the number has none. */
        public static EParameterNodeType getEnumByValue(int value) {
            for (EParameterNodeType each : values()) {
                if (each.value == value) {
                    return each;
                }
            }
            return null;
        }
    }

    private final long handle;

    public CameraImpl(long handle) {
        this.handle = handle;
    }

    @Override
    public long getHandle() {
        return handle;
    }
}
