package com.company.qxsdk.api;

/** The counters of a PCIe stream. */
public class PCIEStreamStatisticsInfo {
    public int imageError;
    public int lostPacketBlock;
    public int missingBlockID;
    public int imageReceived;
    public double fps;
    public double bandwidth;
}
