#pragma once

#include "log/Log.h"

namespace Korva::GenICam {

/// What an integrated camera records as the last error, with its code and text.
enum class IntegratedFailure {
    Unknown,            ///< 0x10000000, a node access failed on an open camera
    NoBody,             ///< 0x10000001
    NotGigE,            ///< 0x10000003
    NotOpened,          ///< 0x10000006
    InvalidParameter,   ///< 0x10000007, a part or an argument is missing
    InvalidAttribute,   ///< 0x10000008, the camera lacks the feature
    CreateXml,          ///< 0x1000000E
    NotCommonAttribute, ///< 0x1000000F
    NoConfigFile,       ///< 0x10000010
    ConfigFormat,       ///< 0x10000011
    LoadAttribute,      ///< 0x10000012
};

/// Logs the failure's text and makes it the calling thread's last error. Always false.
bool record(IntegratedFailure failure, DUzEre::CallSite site = {});

} // namespace Korva::GenICam
