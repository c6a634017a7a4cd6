#pragma once

#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"

class TiXmlDocument;

namespace Korva::GenICam {

/// Results of saving and loading a configuration, besides 0 and those of CoreError. Applications see these numbers.
namespace ConfigError {
inline constexpr int NotConnected = 2; ///< for a save also: the registry has no such camera
inline constexpr int NoCamera = 3;
inline constexpr int Invalid = 256; ///< no configuration file; or a camera that does not give its features or its sets
inline constexpr int OtherModel = 257;
inline constexpr int NotWritten = 0x1000000E;
} // namespace ConfigError

/// Moves the settings of an open camera into a document and back; ConfigDocument.h shows its form. It works on the
/// caller's thread and takes no lock, so other users of the camera see the selectors move.
class CDeviceConfig {
public:
    /// Fills an empty document.
    static int getConfigXmlDoc(TiXmlDocument& document, const Infra::CString& cameraKey);

    /// Writes nothing unless the document is a configuration of the camera's model. Features that fail are no error:
    /// their names replace the content of `failedParams`.
    static int setConfigXmlDoc(const TiXmlDocument& document, const Infra::CString& cameraKey,
                               Infra::TVector<Infra::CString>& failedParams, bool applyPersistentIp);
};

} // namespace Korva::GenICam
