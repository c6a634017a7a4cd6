package com.company.qxsdk.api;

/** The arguments of a discovery mode: the address for unicast, the force value and the vendor type for the others. */
public class DiscoveryModeInfo {
    private final String ipAddr;
    private final int forceDiscoveryValue;
    private final String vendorType;

    public DiscoveryModeInfo(String ipAddr, int forceDiscoveryValue, String vendorType) {
        this.ipAddr = ipAddr;
        this.forceDiscoveryValue = forceDiscoveryValue;
        this.vendorType = vendorType;
    }

    /** A dotted address of at most 15 bytes. */
    public String getIpAddr() {
        return ipAddr;
    }

    /** 1 and 255 take no vendor type. */
    public int getForceDiscoveryValue() {
        return forceDiscoveryValue;
    }

    /** At most 11 bytes. */
    public String getVendorType() {
        return vendorType;
    }
}
