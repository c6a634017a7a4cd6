#pragma once

#include "qxsdk/component/Unknown.h"

namespace Korva::KRGenTL {

/// The version record of a stack's object, named for its class id and its kind: "GigeVisionDevice".
Infra::CVersion componentVersion(const char* name);

/// The base of a stack's objects: implements the part of `Interface` that is the same for all of them.
template <class Interface>
class TComponent : public Interface {
public:
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return componentVersion(m_versionName); }

protected:
    /// `versionName` is a literal.
    explicit TComponent(const char* versionName) : m_versionName(versionName) {}

private:
    const char* const m_versionName;
};

} // namespace Korva::KRGenTL
