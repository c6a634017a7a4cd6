package com.company.qxsdk.api;

/** A camera, as an application's callbacks see it. */
public interface ICamera {
    /** The value that the natives of the camera take. */
    long getHandle();
}
