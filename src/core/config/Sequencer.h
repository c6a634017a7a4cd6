#pragma once

#include "core/config/SetValues.h"
#include "core/registry/Technology.h"

#include <optional>

namespace Korva::GenICam {

/// Takes a camera's sequencer out of the way of one save or load: one of the begin calls stops it, and finish() leaves
/// it as it was, or as the file has it.
class Sequencer {
public:
    static constexpr std::string_view SetLoad = "SequencerFPGASetLoad";

    Sequencer(const CameraFeatures& features, SequencerFamily family) : m_features(features), m_family(family) {}

    void beginSave();
    void beginLoad(const TiXmlElement& property);
    void finish();

    /// False if the camera has none, or an FPGA sequencer that is off (in the file, for a load).
    bool isHandled() const { return m_kind != Kind::None; }
    /// Whether the file holds the features of each set.
    bool hasSets() const { return m_kind == Kind::Fpga; }

    /// What to save for a feature: its value, but for a mode the one from before the save. Empty to leave it out.
    std::string textToSave(const CInternalParameterNode& node) const;
    /// What to write for an element of the file now; nothing for a mode that finish() will write.
    std::optional<std::string> textToLoad(std::string_view name, const std::string& text);

    // Copy the selected set to the working values, and back. True also if the command is not available.
    bool loadSet();
    bool storeSet();

private:
    enum class Kind { None, Fpga, SequenceMode, SequencerMode };

    /// A switch of the sequencer: an enumeration of 0 and 1.
    struct Mode {
        const char* name;
        int32_t whileConfiguring;
        int32_t afterwards = 0;
    };

    Kind detectKind() const;
    void adopt(Kind kind);
    /// Remembers the modes, and switches them for configuring.
    void setSequenceMode();
    void restoreSequenceMode();
    bool writeMode(const char* name, int32_t value) const;
    bool runCommand(std::string_view name);

    const CameraFeatures& m_features;
    const SequencerFamily m_family;
    Kind m_kind = Kind::None;
    bool m_loading = false;
    std::vector<Mode> m_modes; ///< switched in this order, and back in reverse
    std::optional<SetValues> m_workingValues;
    bool m_commandHangs = false;
};

} // namespace Korva::GenICam
