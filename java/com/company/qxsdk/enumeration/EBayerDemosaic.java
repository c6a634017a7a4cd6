package com.company.qxsdk.enumeration;

/** How a Bayer image is turned into colour. */
public enum EBayerDemosaic {
    demosaicNearest(0),
    demosaicBilinear(1),
    demosaicEdgeDirected(2),
    demosaicDefault(255);

    private final int value;

    EBayerDemosaic(int value) {
        this.value = value;
    }

    /** The number that the library uses. */
    public int getValue() {
        return value;
    }

    /** The constant of a number, or null when the number has none. */
    public static EBayerDemosaic getEnumByValue(int value) {
        for (EBayerDemosaic each : values()) {
            if (each.value == value) {
                return each;
            }
        }
        return null;
    }
}
