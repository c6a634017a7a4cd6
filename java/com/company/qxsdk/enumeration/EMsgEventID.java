package com.company.qxsdk.enumeration;

/**
 * The event that a camera sent on its message channel.
 *
 * <p>A camera may report numbers that have no name here; getEnumByValue gives those an object of their own, so that no
 * number is lost.
 */
public final class EMsgEventID extends NumberedValue {
    public static final EMsgEventID eventTriggerIgnored = new EMsgEventID(3, "eventTriggerIgnored");
    public static final EMsgEventID eventError = new EMsgEventID(32769, "eventError");
    public static final EMsgEventID eventExposureEnd = new EMsgEventID(36865, "eventExposureEnd");
    public static final EMsgEventID eventFrameTrigger = new EMsgEventID(36866, "eventFrameTrigger");
    public static final EMsgEventID eventFrameStart = new EMsgEventID(36867, "eventFrameStart");
    public static final EMsgEventID eventFrameEnd = new EMsgEventID(36868, "eventFrameEnd");

    private static final EMsgEventID[] NAMED = {
        eventTriggerIgnored, eventError, eventExposureEnd, eventFrameTrigger, eventFrameStart, eventFrameEnd
    };

    private EMsgEventID(int value, String name) {
        super(value, name);
    }

    /** The named constant of a number, or else a new object that holds it. Never null. */
    public static EMsgEventID getEnumByValue(int value) {
        EMsgEventID constant = named(NAMED, value);
        return constant != null ? constant : new EMsgEventID(value, null);
    }
}
