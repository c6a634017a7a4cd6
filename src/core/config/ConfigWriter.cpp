/*
 * Saves a camera by listing its feature tree, collecting for each selector the features it
 * selects, and then writing feature by feature. A selector recurses: writeSelectedParams() hands
 * its values to writeGroups(), which has writeGroup() switch the camera and call
 * writeSelectedParams() for the features of the group. What was written inside a group is
 * remembered, so the walk over the tree passes it by later. The sequencer has to be stopped before
 * the groups are collected, since only then is it known whether the camera has sets, and it is set
 * going again after the last feature.
 */
#include "core/config/ConfigWriter.h"

#include "core/config/ConfigDocument.h"
#include "core/config/DeviceConfig.h"
#include "core/config/FeatureText.h"
#include "core/config/XmlText.h"
#include "log/Log.h"

#include <algorithm>

namespace Korva::GenICam {

using Node = CInternalParameterNode;

namespace {

/// Where the camera sends its stream and events belongs to the connection, and is no setting.
constexpr std::string_view ConnectionFeatures[] = {"GevSCPHostPort", "GevMCDA", "GevMCPHostPort", "GevSCDA"};

/// The only integers that are stepped through. Others, such as the index of a look-up table, have too many values.
constexpr std::string_view IntegerSelectors[] = {"SequenceSetSelector", "SequencerSetSelector"};
constexpr uint64_t MostIntegerSets = 4096;

bool isVisible(const Node& node)
{
    return node.getVisibility() <= FeatureTypes::visibilityGuru;
}

/// As entriesEndingWithCurrent(), for an integer.
std::vector<int64_t> stepsEndingWithCurrent(const Node& selector)
{
    // Every failure gives an empty list, for which writeGroups() writes no group, though the
    // selector still counts as written.
    const auto failed = [](const char* operation) {
        QX_LOG_ERROR("%s failed.", operation);
        return std::vector<int64_t>();
    };

    int64_t current = 0;
    int64_t increment = 0;
    int64_t maximum = 0;
    int64_t minimum = 0;
    if (!selector.getIntValue(current))
        return failed("getIntValue");
    if (!selector.getIntIncrement(increment) || increment < 1)
        return failed("getIntIncrement");
    if (!selector.getIntMaxMin(maximum, minimum))
        return failed("getIntMaxMin");

    // The subtraction is unsigned so that a range wider than int64_t, or one from a negative
    // minimum, comes out right: -3 to 5 gives 8. A maximum off the grid is rounded down: 0 to 10
    // by 4 gives 2 steps, the values 0, 4 and 8.
    const uint64_t steps = (static_cast<uint64_t>(maximum) - minimum) / increment;
    // There is one value more than there are steps, so 4095 steps still pass and 4096 do not.
    if (steps >= MostIntegerSets)
        return failed("getIntMaxMin");

    std::vector<int64_t> values;
    for (uint64_t step = 0; step <= steps; ++step)
        values.push_back(static_cast<int64_t>(minimum + step * increment));
    // With 0, 4, 8 and the selector on 4, the order becomes 0, 8, 4. A current value off the grid
    // is added all the same.
    std::erase(values, current);
    values.push_back(current);
    return values;
}

} // namespace

int ConfigWriter::save(TiXmlElement& property)
{
    const Node root = m_features["Root"];
    if (Node::NodeList children; !root.getChildren(children)) {
        QX_LOG_ERROR("Get children params failed!");
        return ConfigError::Invalid;
    }

    m_sequencer.beginSave();
    const std::vector<Listed> tree = listTree(root);
    // A visible feature below a hidden category joins no group from here, but the next loop still
    // writes it, with its present value.
    for (const Listed& feature : tree) {
        if (feature.inVisibleCategory && isVisible(feature.node))
            collectSelectorGroups(feature.node);
    }
    // Asked after each feature, since one that was lost with the camera is only left out.
    for (const Listed& feature : tree) {
        writeGenParamToXml(feature.node, property);
        if (!m_features.isConnected())
            return ConfigError::NotConnected;
    }
    m_sequencer.finish();
    // A set that could not be loaded does not stop the save, but its group then holds values that
    // are not its own, so the result as a whole is refused.
    return m_missedSet ? ConfigError::Invalid : 0;
}

std::vector<ConfigWriter::Listed> ConfigWriter::listTree(const Node& root)
{
    std::vector<Listed> tree;
    std::vector<Listed> pending;
    std::set<std::string> categories; // a faulty description may have one inside itself
    // The children go onto the stack backwards so that they come off in the camera's order: A, B,
    // C is pushed as C, B, A. A category met again adds nothing, and a hidden one passes its state
    // down to everything below it.
    const auto open = [&](const Node& category, bool visible) {
        Node::NodeList children;
        if (categories.insert(category.getName().str()).second)
            category.getChildren(children);
        for (size_t i = children.size(); i-- > 0;)
            pending.push_back({*children[i], visible});
    };

    open(root, true);
    while (!pending.empty()) {
        const Listed next = pending.back();
        pending.pop_back();
        if (next.node.getType() == featureTypeCategory)
            open(next.node, next.inVisibleCategory && isVisible(next.node));
        else
            tree.push_back(next);
    }
    return tree;
}

void ConfigWriter::collectSelectorGroups(const Node& node)
{
    const std::string name = node.getName().str();
    Infra::TVector<Infra::CString> selectors;
    node.getSelectorsName(selectors);
    for (const Infra::CString& selector : selectors)
        addToGroup(selector.str(), name);

    // The load command stands for the sets: if the camera names no selector for it, the features
    // of a set are put under the set selector here.
    if (selectors.empty() && name == Sequencer::SetLoad && m_sequencer.hasSets()) {
        for (const std::string_view feature : SetFeatures)
            addToGroup(std::string(SetSelector), feature);
    }
}

void ConfigWriter::addToGroup(const std::string& selector, std::string_view feature)
{
    // A list and not a set, because the order of collecting is the order within the group. A
    // feature that the tree lists twice is still entered once.
    std::vector<std::string>& group = m_selectorGroups[selector];
    if (std::ranges::count(group, feature) == 0)
        group.emplace_back(feature);
}

void ConfigWriter::writeGenParamToXml(const Node& node, TiXmlElement& property)
{
    const std::string name = node.getName().str();
    if (isVisible(node) && std::ranges::count(ConnectionFeatures, name) == 0 && !m_writtenParams.contains(name))
        writeSelectedParams(name, property);
}

void ConfigWriter::writeSelectedParams(const std::string& name, TiXmlElement& parent)
{
    const Node node = m_features[name];
    // A selector that selects itself, directly or through another one, would recurse without end.
    if (!node.isValid() || m_openSelectors.contains(name))
        return;
    // For a selector with groups the text only decides whether it is saved at all. A feature
    // without text is not marked as written, so it gets another chance under the next value of the
    // selector.
    const std::string text = m_sequencer.textToSave(node);
    if (text.empty())
        return;

    const bool selects = m_selectorGroups.contains(name);
    std::vector<int64_t> entries;
    if (selects && node.getType() == featureTypeEnum)
        entries = entriesEndingWithCurrent(node);

    // An enumeration with a single entry, or none that could be listed, is written like a plain
    // feature, and what it selects then follows from the walk over the tree.
    if (entries.size() > 1)
        writeGroups(name, entries, parent);
    else if (selects && node.getType() == featureTypeInt && std::ranges::count(IntegerSelectors, name) > 0)
        writeGroups(name, stepsEndingWithCurrent(node), parent);
    else
        addTextElement(parent, name, text);
    m_writtenParams.insert(name);
}

void ConfigWriter::writeGroups(const std::string& selector, const std::vector<int64_t>& values, TiXmlElement& parent)
{
    // The sets are loaded even while the sequencer is off, and then nothing else would bring the working values back.
    std::optional<SetValues> workingValues;
    if (selector == SetSelector && !m_sequencer.hasSets() && isAvailable(m_features[Sequencer::SetLoad]))
        workingValues = SetValues::ofCamera(m_features);

    m_openSelectors.insert(selector);
    // The current value is the last in the list, so the final group also puts the selector back
    // where it was.
    for (const int64_t value : values) {
        if (m_features.isConnected())
            writeGroup(selector, value, parent);
    }
    m_openSelectors.erase(selector);

    if (workingValues)
        workingValues->restore(m_features);
}

void ConfigWriter::writeGroup(const std::string& selector, int64_t value, TiXmlElement& parent)
{
    // If the camera refuses, the group repeats the value that the selector still has.
    Node node = m_features[selector];
    if (node.getType() == featureTypeEnum)
        node.setEnumValue(static_cast<uint64_t>(value));
    else
        node.setIntValue(value);
    // Read back from the camera and not taken from `value`, so that the group names the value its
    // features were really read under.
    const std::string text = valueToText(node);

    // A set's selector comes last: the reader stores the working values into the set when it meets it.
    const bool isSet = selector == SetSelector;
    // An ordinary selector has to be the first child, since selectorOf() recognises the group by
    // it.
    TiXmlElement& group = addElement(parent, ConfigTag::Group);
    if (!isSet)
        addTextElement(group, selector, text);
    else if (!m_sequencer.loadSet() && m_sequencer.hasSets())
        m_missedSet = true;

    for (const std::string& feature : m_selectorGroups.at(selector))
        writeSelectedParams(feature, group);
    if (isSet)
        addTextElement(group, selector, text);
}

} // namespace Korva::GenICam
