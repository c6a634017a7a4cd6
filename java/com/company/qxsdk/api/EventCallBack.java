package com.company.qxsdk.api;

import com.company.qxsdk.enumeration.EConnectStatus;

/**
 * Receives a camera's frames and events. The library calls it on a thread of its own, one call at a time for each
 * kind; the kinds may run at the same time. The Ex methods are called for a subscription that named a camera object.
 * A method that throws does not stop later calls.
 *
 * <p>Each method does nothing unless overridden, so a handler overrides only the kinds it subscribes to:
 *
 * <pre>{@code
 * EventCallBack onFrame = new EventCallBack() {
 *     public void frameArgProc(FrameData frame) {
 *         System.out.println(frame.imageWidth + " x " + frame.imageHeight);
 *     }
 * };
 * }</pre>
 */
public interface EventCallBack {
    default void frameArgProc(FrameData frame) {}

    default void frameArgProcEx(FrameData frame, ICamera camera) {}

    default void connectArgProc(EConnectStatus status) {}

    default void connectArgProcEx(EConnectStatus status, ICamera camera) {}

    default void streamArgProc(SStreamArg arg) {}

    default void streamArgProcEx(SStreamArg arg, ICamera camera) {}

    default void paramUpdataProc(SParamUpdataArg arg) {}

    default void paramUpdataProcEx(SParamUpdataArg arg, ICamera camera) {}

    default void msgChannelProc(SMsgChannelArg arg) {}

    default void msgChannelProcEx(SMsgChannelArg arg, ICamera camera) {}
}
