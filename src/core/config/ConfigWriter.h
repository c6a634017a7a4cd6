#pragma once

#include "core/config/Sequencer.h"

#include <set>

namespace Korva::GenICam {

/// One save: walks a camera's feature tree and records each feature that can be read and written. Selectors and the
/// sequencer are switched on the way, and switched back.
class ConfigWriter {
public:
    ConfigWriter(const CameraFeatures& features, SequencerFamily family)
        : m_features(features), m_sequencer(features, family)
    {}

    /// Fills the "Property" element. Answers 0 or a ConfigError; after an error the element is incomplete.
    int save(TiXmlElement& property);

private:
    /// A feature, and whether all the categories above it are visible.
    struct Listed {
        CInternalParameterNode node;
        bool inVisibleCategory;
    };

    /// Depth first, without the categories.
    static std::vector<Listed> listTree(const CInternalParameterNode& root);
    void collectSelectorGroups(const CInternalParameterNode& node);
    void addToGroup(const std::string& selector, std::string_view feature);

    void writeGenParamToXml(const CInternalParameterNode& node, TiXmlElement& property);
    /// Writes a feature, or the groups of a selector.
    void writeSelectedParams(const std::string& name, TiXmlElement& parent);
    void writeGroups(const std::string& selector, const std::vector<int64_t>& values, TiXmlElement& parent);
    void writeGroup(const std::string& selector, int64_t value, TiXmlElement& parent);

    const CameraFeatures& m_features;
    Sequencer m_sequencer;
    std::map<std::string, std::vector<std::string>> m_selectorGroups; ///< what each selector selects
    std::set<std::string> m_writtenParams;
    std::set<std::string> m_openSelectors; ///< those whose groups are being written
    bool m_missedSet = false;
};

} // namespace Korva::GenICam
