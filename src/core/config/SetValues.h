#pragma once

#include "core/config/CameraFeatures.h"

#include <map>

class TiXmlElement;

namespace Korva::GenICam {

/// The features that one set of the FPGA sequencer holds, in an order in which they can be written.
inline constexpr std::string_view SetFeatures[] = {"Binning",
                                                   "BinningMode",
                                                   "PixelScalingEnable",
                                                   "Width",
                                                   "Height",
                                                   "PixelScalingWidth",
                                                   "PixelScalingHeight",
                                                   "OffsetX",
                                                   "OffsetY",
                                                   "ExposureTime",
                                                   "GainRaw",
                                                   "BlackLevel",
                                                   "BalanceRatioSelector",
                                                   "DigitalShift",
                                                   "Brightness",
                                                   "ColorAdjustmentSelector",
                                                   "AcquisitionFrameRate",
                                                   "AcquisitionFrameRateEnable",
                                                   "AutoFunctionROIWidth",
                                                   "AutoFunctionROIHeight",
                                                   "AutoFunctionROIOffsetX",
                                                   "AutoFunctionROIOffsetY"};

inline constexpr std::string_view SetSelector = "SequencerFPGASetSelector";

/// The name of the selector that leads a group. Empty for a plain element and for the group of a sequencer set.
std::string_view selectorOf(const TiXmlElement* group);

/// The working values of the set features. Sets are read and written through them, so they have to be put back
/// afterwards.
class SetValues {
public:
    static SetValues ofCamera(const CameraFeatures& features);
    static SetValues ofFile(const TiXmlElement& property);

    /// Writes what can be written, and reports nothing.
    void restore(const CameraFeatures& features) const;

private:
    /// A selector, and after it the features that it selects.
    using Table = std::vector<std::string_view>;

    /// Empty for a feature that is not the selector of a table.
    static Table tableOf(std::string_view feature);

    void readTable(const CameraFeatures& features, const Table& table);
    void restoreTable(const CameraFeatures& features, const Table& table) const;

    std::map<std::string_view, std::string> m_values;
    /// The columns of the tables: a text for each value of the selector.
    std::map<std::string_view, std::vector<std::string>> m_columns;
};

} // namespace Korva::GenICam
