#include "core/config/CameraFeatures.h"

#include "log/Log.h"

#include <algorithm>

namespace Korva::GenICam {

bool CameraFeatures::isConnected() const
{
    if (m_camera->isConnected(true))
        return true;
    QX_LOG_ERROR("The camera has not been opened. CameraKey[%s]", m_camera->getKey().c_str());
    return false;
}

void CameraFeatures::makeRoomFor(std::string_view name) const
{
    const auto extent = std::ranges::find(Extents, name, &Extent::size);
    if (extent == Extents.end())
        return;

    const CInternalParameterNode offset = (*this)[extent->offset];
    int64_t maximum = 0;
    int64_t minimum = 0;
    if (isWriteable(offset) && offset.getIntMaxMin(maximum, minimum))
        moveOffset(extent->offset, minimum);
}

void CameraFeatures::moveOffset(std::string_view offset, int64_t value) const
{
    CInternalParameterNode node = (*this)[offset];
    if (isWriteable(node) && !node.setIntValue(value))
        QX_LOG_ERROR("set %s minValue failed.", node.getName().c_str());
}

bool isAvailable(const CInternalParameterNode& node)
{
    return node.isValid() && node.isAvailable();
}

bool isWriteable(const CInternalParameterNode& node)
{
    return node.isValid() && node.isWriteable();
}

bool isReadableAndWriteable(const CInternalParameterNode& node)
{
    return isWriteable(node) && node.isReadable();
}

std::vector<int64_t> entriesEndingWithCurrent(const CInternalParameterNode& selector)
{
    Infra::TVector<FeatureTypes::SEnumEntry> entries;
    uint64_t current = 0;
    if (!selector.isValid() || !selector.getEnumEntry(entries) || !selector.getEnumValue(current))
        return {};

    std::vector<int64_t> values;
    for (const FeatureTypes::SEnumEntry& entry : entries) {
        if (entry.value != current)
            values.push_back(static_cast<int64_t>(entry.value));
    }
    values.push_back(static_cast<int64_t>(current));
    return values;
}

} // namespace Korva::GenICam
