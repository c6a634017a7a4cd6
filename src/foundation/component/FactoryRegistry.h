#pragma once

#include "qxsdk/component/Unknown.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Korva::Component::Detail {

/// The factories of the process, by interface id and class id. It is never destroyed, so that factories may
/// unregister from exit-time destructors in any order.
class FactoryRegistry {
public:
    static FactoryRegistry& instance();

    /// Null leaves the pair known, but without a factory.
    void store(std::string_view interfaceId, std::string_view classId, IFactoryUnknown* factory);
    /// Nothing, with the last error set, if the pair is unknown.
    std::optional<IFactoryUnknown*> find(std::string_view interfaceId, std::string_view classId);
    Infra::TVector<Infra::CString> classIds(std::string_view interfaceId);

private:
    template <class Value>
    using ByName = std::map<std::string, Value, std::less<>>;

    std::mutex m_mutex; ///< Nothing outside this class is called while it is held.
    ByName<ByName<IFactoryUnknown*>> m_factories;
};

} // namespace Korva::Component::Detail
