#pragma once

#include "transport/contract/TLInfo.h"

#include <string>
#include <vector>

namespace Korva::GenICam {

/// What tells one kind of the product's capture boards from another.
struct CaptureBoardKind {
    const char* deviceText; ///< found in the board's device path, beside the vendor's
    const char* boardText;
    const char* topologyText;
    bool logsEachBoard; ///< with the "Find pcie interface" line
};

inline constexpr CaptureBoardKind CLCaptureBoard{"dev_7025", "CameraLink Board", "brenix board topology", true};
inline constexpr CaptureBoardKind GigECaptureBoard{"dev_5085", "10GigE CaptureCard", "Brenix technology", true};
inline constexpr CaptureBoardKind GigECardCameraBoard{"dev_5085", "10GigE CaptureCard", "Brenix technology", false};

/// Appends a record for each path of a board of the kind that the list does not hold yet; the number of records then.
size_t enumCaptureBoards(std::vector<KRGenTL::CTLInfo>& interfaces, const std::vector<std::string>& paths,
                         const CaptureBoardKind& kind);

/// The part of a device path that names the board's instance: what stands between its second and third "#".
std::string boardInstanceOf(const std::string& path);

} // namespace Korva::GenICam
