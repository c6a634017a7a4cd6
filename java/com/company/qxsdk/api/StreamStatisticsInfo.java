package com.company.qxsdk.api;

import com.company.qxsdk.enumeration.ECameraType;

/** The counters of a stream; the field of the camera's technology is set. */
public class StreamStatisticsInfo {
    public ECameraType cameraType;
    public GigEStreamStatisticsInfo gigeStatisticsInfo;
    public U3VStreamStatisticsInfo u3vStatisticsInfo;
    public PCIEStreamStatisticsInfo pcieStatisticsInfo;
}
