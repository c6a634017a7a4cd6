/*
 * Turns the device paths that belong to one kind of capture board into records, with the list
 * itself serving as the memory of which paths are already known.
 */
#include "core/registry/CaptureBoards.h"

#include "log/Log.h"

#include <algorithm>

namespace Korva::GenICam {

using KRGenTL::CTLInfo;

// Two cuts drop what stands before the second "#", and the last substr ends at the third:
// "a#b#c#d" becomes "b#c#d", then "c#d", then "c". A cut without a mark leaves the text whole, so
// "a#b" gives "b" and "abc" stays "abc".
std::string boardInstanceOf(const std::string& path)
{
    const auto after = [](const std::string& text) {
        const size_t mark = text.find('#');
        return mark == std::string::npos ? text : text.substr(mark + 1);
    };
    const std::string rest = after(after(path));
    return rest.substr(0, rest.find('#'));
}

size_t enumCaptureBoards(std::vector<CTLInfo>& interfaces, const std::vector<std::string>& paths,
                         const CaptureBoardKind& kind)
{
    for (const std::string& path : paths) {
        // The records added earlier in this loop count too, so a path given twice yields at most
        // one record.
        const bool listed = std::ranges::any_of(interfaces, [&](const CTLInfo& info) {
            const std::string* known = info.find("Device ID");
            return known != nullptr && *known == path;
        });
        if (listed) {
            QX_LOG_ERROR("Repeated devicePortIDs! [%s]", path.c_str());
            continue;
        }
        // Both texts must occur exactly as written, since find tells upper from lower case.
        if (path.find("ven_10ee") == std::string::npos || path.find(kind.deviceText) == std::string::npos)
            continue;

        const std::string instance = boardInstanceOf(path);
        CTLInfo& info = interfaces.emplace_back();
        info.addMeta("Port ID", instance);
        info.addMeta("PcieInfo", instance);
        info.addMeta("Device ID", path);
        info.addMeta("Description", path);
        info.addMeta("board type", kind.boardText);
        info.addMeta("euresys board topology", kind.topologyText);
        if (kind.logsEachBoard)
            QX_LOG_INFO("Find pcie interface VID/PID success. interface size=[%d]. pcieInfo=[%s]",
                        static_cast<int>(interfaces.size()), instance.c_str());
    }
    return interfaces.size();
}

} // namespace Korva::GenICam
