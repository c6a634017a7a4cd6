package com.company.qxsdk.enumeration;

/** A double that a call fills in. */
public final class EQxDouble {
    public double value;
}
