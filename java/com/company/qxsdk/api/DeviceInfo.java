package com.company.qxsdk.api;

import com.company.qxsdk.enumeration.ECameraType;

/** A camera that a discovery found. */
public class DeviceInfo {
    public ECameraType type;
    public String key;
    public String manufactureInfo;
    public String modelName;
    public String name;
    public String serialNumber;
    public String vendorName;
    public String deviceVersion;
}
