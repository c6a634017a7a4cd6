package com.company.qxsdk.enumeration;

/** A boolean that a call fills in. */
public final class EQxBoolean {
    public boolean value;
}
