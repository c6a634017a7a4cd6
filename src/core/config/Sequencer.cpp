/*
 * Finds out which kind of sequencer a camera has, switches its modes for configuring, and writes
 * the final modes at the end. The list of modes connects the steps: stopping the sequencer fills
 * it, textToLoad() changes what is to be written later, textToSave() reports it, and finish()
 * writes it to the camera. Without an adopted kind the list is empty and most texts pass through
 * unchanged. For an FPGA sequencer the working values are kept as well, because loading and
 * storing its sets goes through them.
 */
#include "core/config/Sequencer.h"

#include "core/config/ConfigDocument.h"
#include "core/config/FeatureText.h"
#include "core/config/XmlText.h"
#include "log/Log.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace Korva::GenICam {

using namespace std::chrono_literals;

namespace {

constexpr char FpgaMode[] = "SequencerFPGAMode";
constexpr char FpgaConfigurationMode[] = "SequencerFPGAConfigurationMode";
constexpr char SequenceMode[] = "SequenceMode";
constexpr char SequencerMode[] = "SequencerMode";
constexpr char SetSave[] = "SequencerFPGASetSave";

constexpr auto CommandPollInterval = 10ms;
constexpr auto CommandTimeout = 3s;

} // namespace

void Sequencer::beginSave()
{
    const Kind kind = detectKind();
    // An FPGA sequencer that is off is not adopted: its modes stay untouched and hasSets() is
    // false.
    if (kind != Kind::Fpga || valueToText(m_features[FpgaMode]) == "1")
        adopt(kind);
    // Has to follow adopt(), which sets the kind, and to come before the first loadSet(), which
    // overwrites these values.
    if (hasSets())
        m_workingValues = SetValues::ofCamera(m_features);
}

void Sequencer::beginLoad(const TiXmlElement& property)
{
    m_loading = true;
    const Kind kind = detectKind();
    if (kind == Kind::Fpga) {
        const std::string mode = condensed(getFirstParaValueByXmlNode(property, FpgaMode));
        // A file that does not mention the mode switches it off. With that, or any mode but "1",
        // nothing is adopted and the elements are written as plain features.
        if (mode.empty())
            writeMode(FpgaMode, 0);
        if (mode != "1")
            return;
        m_workingValues = SetValues::ofFile(property);
    }

    adopt(kind);
    // This one stays off unless the file switches it on.
    if (kind == Kind::SequenceMode)
        m_modes.front().afterwards = 0;
}

void Sequencer::finish()
{
    // The values go back while the modes are still set for configuring, before the sequencer may
    // run again.
    if (m_workingValues)
        m_workingValues->restore(m_features);
    restoreSequenceMode();
}

std::string Sequencer::textToSave(const CInternalParameterNode& node) const
{
    const std::string name = node.getName().str();
    // The run mode is locked while the sets are configured.
    if (hasSets() && name == FpgaMode)
        return std::to_string(m_modes.front().afterwards);

    std::string text = isReadableAndWriteable(node) ? valueToText(node) : std::string();
    const auto mode = std::ranges::find(m_modes, name, &Mode::name);
    // If SequencerMode was 1, the camera now reads "0" and "1" is saved. A SequenceMode that reads
    // anything but "0" was not switched off, so its own text holds.
    if (text.empty() || mode == m_modes.end() || (m_kind == Kind::SequenceMode && text != "0"))
        return text;
    return std::to_string(mode->afterwards);
}

std::optional<std::string> Sequencer::textToLoad(std::string_view name, const std::string& text)
{
    // In this family the mode is written as 0 at once, whatever the file says, and a 1 waits for
    // finish().
    if (m_family == SequencerFamily::FpgaOrSequenceMode && name == SequenceMode) {
        if (m_kind == Kind::SequenceMode && condensed(text) == "1")
            m_modes.front().afterwards = 1;
        return "0";
    }

    const auto mode = std::ranges::find(m_modes, name, &Mode::name);
    if (mode == m_modes.end())
        return text;
    mode->afterwards = static_cast<int32_t>(textToInteger(text));
    return std::nullopt;
}

bool Sequencer::loadSet()
{
    return runCommand(SetLoad);
}

bool Sequencer::storeSet()
{
    return runCommand(SetSave);
}

Sequencer::Kind Sequencer::detectKind() const
{
    const auto has = [&](const char* name) { return m_features[name].isValid(); };
    if (m_family == SequencerFamily::None)
        return Kind::None;
    if (m_family == SequencerFamily::SequencerMode)
        return has(SequencerMode) ? Kind::SequencerMode : Kind::None;
    // An FPGA sequencer needs both of its modes, and goes before SequenceMode if the camera has
    // both kinds.
    if (has(FpgaMode) && has(FpgaConfigurationMode))
        return Kind::Fpga;
    return m_family == SequencerFamily::FpgaOrSequenceMode && has(SequenceMode) ? Kind::SequenceMode : Kind::None;
}

void Sequencer::adopt(Kind kind)
{
    m_kind = kind;
    switch (kind) {
    case Kind::None: return;
    // The order matters: the run mode is switched off before configuration is switched on, and
    // restoreSequenceMode() goes backwards, leaving configuration before the run mode returns.
    case Kind::Fpga: m_modes = {{FpgaMode, 0}, {FpgaConfigurationMode, 1}}; break;
    case Kind::SequenceMode: m_modes = {{SequenceMode, 0}}; break;
    case Kind::SequencerMode: m_modes = {{SequencerMode, 0}}; break;
    }
    setSequenceMode();
}

void Sequencer::setSequenceMode()
{
    if (m_kind == Kind::SequencerMode && !isReadableAndWriteable(m_features[SequencerMode]))
        return;
    // A camera that hides its run mode is being configured already.
    if (m_kind == Kind::Fpga && !m_features[FpgaMode].isAvailable()) {
        // Configuration therefore stays on after finish(), unless a loaded file says otherwise.
        m_modes.back().afterwards = 1;
        return;
    }

    for (Mode& mode : m_modes) {
        uint64_t value = 0;
        if (!m_features[mode.name].getEnumValue(value)) {
            QX_LOG_ERROR("get %s failed.", mode.name);
            return;
        }
        const int32_t opposite = 1 - mode.whileConfiguring;
        // For the configuration mode the opposite is 0: a camera that reads 0 gets 1 now and 0
        // afterwards, one that reads 1 is not written here. A value other than 0 and 1 counts as
        // the configuring one.
        mode.afterwards = std::cmp_equal(value, opposite) ? opposite : mode.whileConfiguring;
        if (mode.afterwards == opposite && !writeMode(mode.name, mode.whileConfiguring))
            return;
    }
}

void Sequencer::restoreSequenceMode()
{
    if (m_kind == Kind::SequencerMode && !isWriteable(m_features[SequencerMode]))
        return;
    // A save that found the mode off has changed nothing, so there is nothing to write back.
    if (m_kind == Kind::SequenceMode && !m_loading && m_modes.front().afterwards == 0)
        return;

    for (auto mode = m_modes.rbegin(); mode != m_modes.rend(); ++mode) {
        // Stops at the first failure, so the run mode is not switched on while configuration could
        // not be left.
        if (!writeMode(mode->name, mode->afterwards))
            return;
    }
}

bool Sequencer::writeMode(const char* name, int32_t value) const
{
    if (m_features[name].setEnumValue(static_cast<uint64_t>(value)))
        return true;
    QX_LOG_ERROR("set %s failed.", name);
    return false;
}

bool Sequencer::runCommand(std::string_view name)
{
    CInternalParameterNode command = m_features[name];
    if (!isAvailable(command))
        return true;
    // One time-out is enough; there may be many sets still to come.
    if (m_commandHangs || !command.execute())
        return false;

    const auto deadline = std::chrono::steady_clock::now() + CommandTimeout;
    while (!command.isDone()) {
        if (std::chrono::steady_clock::now() > deadline) {
            QX_LOG_ERROR("wait for %s timeout.", command.getName().c_str());
            m_commandHangs = true;
            return false;
        }
        std::this_thread::sleep_for(CommandPollInterval);
    }
    return true;
}

} // namespace Korva::GenICam
