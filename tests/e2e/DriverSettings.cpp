#include "support/DriverModule.h"

#include <gtest/gtest.h>

// The library loads a family's driver module once in a process, when it first asks for the family's driver, with the
// settings of that moment. So this program's settings name the simulated drivers' module for every family from the
// start, and each test that writes settings of its own names it again: the families are bound to it whichever test
// asks first.

namespace {

class DriverSettings : public testing::Environment {
    void SetUp() override { SimDriverModule::name(SimDriverModule::allFamilies); }
};

[[maybe_unused]] const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new DriverSettings);

} // namespace
