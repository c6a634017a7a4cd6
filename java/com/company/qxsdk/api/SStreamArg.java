package com.company.qxsdk.api;

import com.company.qxsdk.enumeration.EStreamEvent;

/** Something happened to a frame of the stream. */
public class SStreamArg {
    public int channel;
    public String blockID;
    public String timestamp;
    public EStreamEvent streamEventStatus;
    public int status;
}
