package com.company.qxsdk.enumeration;

/** An int that a call fills in. */
public final class EQxInt {
    public int value;
}
