package com.company.qxsdk.internal.impl;

/**
 * A camera's registers and memory, below its features. Each call answers the bytes moved, or 0 on failure. Register
 * values hold the device's bytes in the device's order; a length of 1 to 8 bytes.
 */
public final class JniInternalApi {
    private JniInternalApi() {}

    /** `value` must be a Long of its own (new Long), never a cached box: the library writes into it. */
    public static native int readReg(long handle, long address, Long value, int length);

    public static native int writeReg(long handle, long address, long value, int length);

    /** `length` bytes at most, and no more than the array holds. */
    public static native int readMemory(long handle, long address, byte[] data, int length);

    public static native int writeMemory(long handle, long address, byte[] data, int length);
}
