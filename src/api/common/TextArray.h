#pragma once

#include "foundation/utils/Text.h"
#include "qxsdk/infra/String.h"
#include "qxsdk/infra/Vector.h"
#include "qxsdk/iqx_types.h"

#include <memory>

namespace Korva::GenICam {

/// A list of texts as a C record shows it: a count and an array, which is null when the list is empty.
struct TextArray {
    explicit TextArray(const Infra::TVector<Infra::CString>& list)
        : count(static_cast<uint32_t>(list.size())), texts(count ? std::make_unique<IQX_Text[]>(count) : nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            copyText(texts[i], list[i].c_str());
    }

    uint32_t count;
    std::unique_ptr<IQX_Text[]> texts;
};

} // namespace Korva::GenICam
