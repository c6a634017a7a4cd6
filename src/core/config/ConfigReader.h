#pragma once

#include "core/config/Sequencer.h"

namespace Korva::GenICam {

/// One load: writes the features of a file to a camera.
class ConfigReader {
public:
    ConfigReader(const CameraFeatures& features, SequencerFamily family)
        : m_features(features), m_sequencer(features, family)
    {}

    /// Applies the "Property" element. False if the camera was lost; a feature that fails does not end the load.
    bool load(const TiXmlElement& property, bool applyPersistentIp);

    /// Each once, in the order of their first failure.
    const std::vector<std::string>& failedParams() const { return m_failedParams; }

private:
    /// The scaled size has to be written after the size, wherever the file has it.
    struct Scaling {
        std::string_view size;
        std::string_view name;
        bool awaitsSize = false;
        std::optional<int32_t> heldBack = {};
    };

    /// `misselected`: a selector above stands on another value than its group's, so nothing here may be written.
    bool setXmlNodeToDevice(const TiXmlElement& parent, bool misselected);
    bool isPassedOver(std::string_view name) const;
    /// False if the feature is reported as failed.
    bool applyFeature(const std::string& name, const std::string& text);
    bool holdsOtherValue(const std::string& selector, const std::string& text) const;
    bool holdBackScaling(std::string_view name, const std::string& text);
    bool writeFeature(const std::string& name, const std::string& text);
    /// Writes what depends on a size, if `name` is one.
    void followSize(std::string_view name);
    void reportFailed(std::string_view name, const std::string& text);

    const CameraFeatures& m_features;
    Sequencer m_sequencer;
    bool m_applyPersistentIp = true;
    std::vector<std::string> m_failedParams;
    std::map<std::string_view, int64_t> m_offsets; ///< the latest that the file has given
    std::array<Scaling, 2> m_scalings = {{{"Width", "PixelScalingWidth"}, {"Height", "PixelScalingHeight"}}};
};

} // namespace Korva::GenICam
