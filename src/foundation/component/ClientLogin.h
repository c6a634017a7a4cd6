#pragma once

#include "qxsdk/component/ComPtr.h"

#include <string_view>

namespace Korva::Component {

/// Finds or creates the client through which a class is reached at a server, and logs it in afresh. Empty, with a
/// log line that names the interface, if that fails.
TComPtr<IClient> logInClient(const char* interfaceId, std::string_view classId, const Infra::CString& serverUri);

} // namespace Korva::Component
