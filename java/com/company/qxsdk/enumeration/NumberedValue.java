package com.company.qxsdk.enumeration;

/**
 * A number of the library with its name, for the enumerations whose devices may report numbers that have no name
 * here. Two objects are equal when they hold the same number.
 */
public abstract class NumberedValue {
    private final int value;
    private final String name;

    NumberedValue(int value, String name) {
        this.value = value;
        this.name = name;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The named constant of a number among `named`, or null. */
    static <T extends NumberedValue> T named(T[] named, int value) {
        for (T each : named) {
            if (each.getValue() == value) {
                return each;
            }
        }
        return null;
    }

    @Override
    public boolean equals(Object other) {
        return other != null && other.getClass() == getClass() && ((NumberedValue) other).value == value;
    }

    @Override
    public int hashCode() {
        return value;
    }

    @Override
    public String toString() {
        return name != null ? name : String.format("0x%08X", value);
    }
}
