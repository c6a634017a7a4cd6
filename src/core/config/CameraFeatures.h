#pragma once

#include "core/camera/InternalCamera.h"
#include "core/parameters/InternalParameterNode.h"

#include <array>
#include <string>
#include <vector>

namespace Korva::GenICam {

/// A size whose largest value depends on an offset.
struct Extent {
    std::string_view size;
    std::string_view offset;
};

inline constexpr std::array<Extent, 4> Extents = {{
    {"Width", "OffsetX"},
    {"Height", "OffsetY"},
    {"AutoFunctionROIWidth", "AutoFunctionROIOffsetX"},
    {"AutoFunctionROIHeight", "AutoFunctionROIOffsetY"},
}};

/// The camera whose configuration is being saved or loaded.
class CameraFeatures {
public:
    explicit CameraFeatures(Memory::TSharedPtr<CInternalCamera> camera) : m_camera(std::move(camera)) {}

    CInternalParameterNode operator[](std::string_view name) const { return {m_camera, Infra::CString(name)}; }

    /// Logs the answer no.
    bool isConnected() const;

    /// If `name` is the size of an extent, moves its offset to the minimum, so that every size fits.
    void makeRoomFor(std::string_view name) const;
    /// Does nothing if the offset cannot be written now, and only logs a failure.
    void moveOffset(std::string_view offset, int64_t value) const;

private:
    const Memory::TSharedPtr<CInternalCamera> m_camera;
};

// These leave the last error alone when the camera lacks the feature.
bool isAvailable(const CInternalParameterNode& node);
bool isWriteable(const CInternalParameterNode& node);
bool isReadableAndWriteable(const CInternalParameterNode& node);

/// The values of an enumeration with the current one last, so that stepping through them leaves it as it was. Empty if
/// it cannot be read.
std::vector<int64_t> entriesEndingWithCurrent(const CInternalParameterNode& selector);

} // namespace Korva::GenICam
