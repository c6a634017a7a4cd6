#pragma once

#include "qxsdk/CxxStandard.h"

#include <cstdint>

namespace Korva::GenICam {

/// The kind of a feature's value.
enum EFeatureType : uint32_t {
    featureTypeUnknown = 0, ///< the camera lacks the feature, or it is of none of the kinds below
    featureTypeInt = 0x10000000,
    featureTypeFloat = 0x20000000,
    featureTypeEnum = 0x30000000,
    featureTypeBool = 0x40000000,
    featureTypeString = 0x50000000,
    featureTypeCommand = 0x60000000,
    featureTypeCategory = 0x70000000,
    featureTypeRegister = 0x80000000,
    featureTypeUndefined = 0x90000000, ///< there is no camera to ask
};

/// The enumerations and records that describe a camera's features. The feature classes inherit them.
struct FeatureTypes {
    using EFeatureType = GenICam::EFeatureType;

    enum EFeatureNameSpace : uint32_t { nameSpaceCustom = 0, nameSpaceStandard = 1, nameSpaceUndefined = 2 };

    /// The kind of user to whom a feature should be shown.
    enum EFeatureVisibility : uint32_t {
        visibilityBeginner = 0,
        visibilityExpert = 1,
        visibilityGuru = 2,
        visibilityInvisible = 3,
        visibilityUndefined = 99,
    };

    enum ECacheMode : uint32_t {
        cacheNone = 0,
        cacheWriteThrough = 1, ///< a written value is cached
        cacheWriteAround = 2,  ///< only a value that was read is cached
        cacheUndefined = 3,
    };

    /// How a number should be shown.
    enum ERepresent : uint32_t {
        representLinear = 0,
        representLogarithmic = 1,
        representBoolean = 2,
        representPureNumber = 3,
        representHexNumber = 4,
        representIpV4Address = 5,
        representMacAddress = 6,
        representUndefined = 7,
    };

    /// One entry of an enumeration. The texts are cut to fit, and always terminated.
    struct SEnumEntry {
        uint64_t value;
        char symbol[64];
        char description[256];
    };
};

} // namespace Korva::GenICam
