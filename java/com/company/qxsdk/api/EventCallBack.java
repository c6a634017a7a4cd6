package com.company.qxsdk.api;

import com.company.qxsdk.enumeration.EConnectStatus;

/**
 * Receives a camera's frames and events. The library calls it on a thread of its own, one call at a time for each
 * kind; the kinds may run at the same time. The Ex methods are called for a subscription that named a camera object.
 * A method that throws does not stop later calls.
 */
public interface EventCallBack {
    void frameArgProc(FrameData frame);

    void frameArgProcEx(FrameData frame, ICamera camera);

    void connectArgProc(EConnectStatus status);

    void connectArgProcEx(EConnectStatus status, ICamera camera);

    void streamArgProc(SStreamArg arg);

    void streamArgProcEx(SStreamArg arg, ICamera camera);

    void paramUpdataProc(SParamUpdataArg arg);

    void paramUpdataProcEx(SParamUpdataArg arg, ICamera camera);

    void msgChannelProc(SMsgChannelArg arg);

    void msgChannelProcEx(SMsgChannelArg arg, ICamera camera);
}
