#pragma once

#include "e2e/MatrixFrontEnds.h"

namespace Matrix {

/// The Java binding, in a VM of its own that takes each step from the test on its input.
std::unique_ptr<FrontEnd> makeJava();

/// Why the Java binding cannot be tried in this build; null when it can.
const char* whyNoJava();

} // namespace Matrix
