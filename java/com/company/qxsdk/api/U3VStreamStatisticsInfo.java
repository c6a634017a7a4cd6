package com.company.qxsdk.api;

/** The counters of a USB3 Vision stream. */
public class U3VStreamStatisticsInfo {
    public int imageError;
    public int lostPacketBlock;
    public int missingBlockID;
    public int imageReceived;
    public double fps;
    public double bandwidth;
}
