#pragma once

#include <vector>

namespace Korva::Utils {

/// A character, and the related one that stands in for it where a code page lacks it.
struct Fold {
    char16_t from;
    char16_t to;
};

std::vector<Fold> codePage936Folds();

} // namespace Korva::Utils
