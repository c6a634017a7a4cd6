#include "support/Environment.h"

#include <gmock/gmock.h>

#include <sstream>

namespace {

using testing::Each;
using testing::HasSubstr;

// The library is built for any x86-64. Wider vector code is compiled only into the variants that the image conversions
// choose at run time, once they have asked the processor.
TEST(VectorCode, LiesOnlyInTheVariantsChosenAtRunTime)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the vector variants are those of x86-64";
#endif
    // Each function with an instruction of the VEX or EVEX encoding, or with a ymm or zmm register, once.
    const CommandResult listed =
        runCommand("objdump --disassemble --no-show-raw-insn --demangle " + buildPath("lib/libQXSDK.so") +
                   " | awk '/^[0-9a-f]+ <.*>:$/ { name = $0; next }"
                   " /^ +[0-9a-f]+:\\t(v[a-z0-9]+ |.*%[yz]mm)/ && !(name in seen) { seen[name]; print name }'");
    ASSERT_EQ(listed.status, 0);
    ASSERT_EQ(runCommand("objdump --version").status, 0);
#if defined(NDEBUG)
    // Only the optimised build vectorises.
    EXPECT_THAT(listed.output, HasSubstr("runWithAvx2<"));
    EXPECT_THAT(listed.output, HasSubstr("runWithAvx512<"));
#endif

    std::vector<std::string> functions;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        functions.push_back(line);
    EXPECT_THAT(functions, Each(testing::ContainsRegex("Korva::Imaging::runWithAvx(2|512)<")));
}

} // namespace
