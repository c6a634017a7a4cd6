#include "core/acquisition/TriggerNotification.h"

#include "log/Log.h"

#include <algorithm>

namespace Korva::GenICam {
namespace {

constexpr const char* TriggerEvent = "FrameTrigger";

bool isHardwareTrigger(uint64_t mode, const EnumSetting& source)
{
    return mode != 0 && source.symbol != "Software";
}

bool anyOtherHardwareTrigger(const CameraPtr& camera)
{
    CInternalParameterNode selector(camera, "TriggerSelector");
    const auto selected = readEnum(camera, "TriggerSelector");
    Infra::TVector<CInternalParameterNode::SEnumEntry> entries;
    if (!selected || !selector.getEnumEntry(entries)) {
        QX_LOG_ERROR("Get TriggerSelector featureValue failed!");
        return false;
    }
    const bool found = std::ranges::any_of(entries, [&](const auto& entry) {
        if (entry.value == selected->value || !selector.setEnumValue(entry.value))
            return false;
        const uint64_t mode = readEnumValue(camera, "TriggerMode").value_or(0);
        const auto source = readEnum(camera, "TriggerSource");
        return source && isHardwareTrigger(mode, *source);
    });
    selector.setEnumValue(selected->value);
    return found;
}

bool usesHardwareTrigger(const CameraPtr& camera)
{
    const auto mode = readEnumValue(camera, "TriggerMode");
    if (!mode) {
        QX_LOG_ERROR("Get TriggerMode featureValue failed!");
        return false;
    }
    const auto source = readEnum(camera, "TriggerSource");
    if (!source) {
        QX_LOG_ERROR("Get TriggerSource featureValue failed!");
        return false;
    }
    return isHardwareTrigger(*mode, *source) || anyOtherHardwareTrigger(camera);
}

bool setIfWritable(const CameraPtr& camera, const char* name, const char* symbol)
{
    CInternalParameterNode node(camera, name);
    return node.isWriteable() && node.setEnumValueBySymbol(symbol);
}

/// Calls `action` with the trigger event's notification setting, while that event is selected.
template <typename Action>
void withTriggerEventSelected(const CameraPtr& camera, Action action)
{
    const auto selected = readEnum(camera, "EventSelector");
    if (!selected) {
        QX_LOG_ERROR("Get EventSelector Value FrameTrigger failed!");
        return;
    }
    if (!setIfWritable(camera, "EventSelector", TriggerEvent)) {
        QX_LOG_ERROR("Set EventSelector Value FrameTrigger failed!");
        return;
    }
    if (const auto notification = readEnum(camera, "EventNotification"))
        action(notification->symbol);
    else
        QX_LOG_ERROR("Get EventNotification featureValue failed!");
    if (selected->symbol != TriggerEvent)
        CInternalParameterNode(camera, "EventSelector").setEnumValue(selected->value);
}

} // namespace

void CTriggerNotification::checkTriggerEventSetting(const CameraPtr& camera)
{
    if (!usesHardwareTrigger(camera))
        return;
    openTriggerEventNotifySetting(camera);
    QX_LOG_INFO("open trigger event notify success. SerialNumber=[%s]", camera->getSerialNumber().c_str());
}

void CTriggerNotification::openTriggerEventNotifySetting(const CameraPtr& camera)
{
    withTriggerEventSelected(camera, [&](const std::string& setting) {
        m_savedEventNotify = setting;
        if (setting != "On" && !setIfWritable(camera, "EventNotification", "On"))
            QX_LOG_ERROR("Set EventNotification Value On failed!");
    });
}

void CTriggerNotification::recoverTriggerEventNotifySetting(const CameraPtr& camera)
{
    withTriggerEventSelected(camera, [&](const std::string& setting) {
        if (!m_savedEventNotify || m_savedEventNotify == "On" || m_savedEventNotify == setting)
            return;
        CInternalParameterNode(camera, "EventNotification").setEnumValueBySymbol(*m_savedEventNotify);
        m_savedEventNotify.reset();
    });
}

} // namespace Korva::GenICam
