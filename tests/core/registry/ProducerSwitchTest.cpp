/*
 * Checks when the registry agrees to change the GenTL producer while a camera of its own
 * technology is open. Each pass puts one device into a fake stack, marks it open and asks for a
 * producer by path. The outcome is judged twice: by the path that the GenTL system holds
 * afterwards, and by the text that the request added to the log file.
 */
#include "core/FakeStack.h"
#include "core/registry/RegistryTesting.h"
#include "support/Environment.h"
#include "transport/gentl/GenTLSystem.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>

using namespace RegistryTesting;
using testing::HasSubstr;
using testing::Not;

namespace {

std::string logText()
{
    return readFile("state/qxsdk/qxsdk.log");
}

/// Asks for the producer and answers whether the bridge took its path.
bool switchesTo(const std::string& path)
{
    // The cameras found are dropped: the answer is whether the path asked for is the one in force
    // after the call.
    CameraList cameras;
    registry().discoveryByGenTL(cameras, path.c_str());
    return KRGenTL::CGenTLSystem::instance().getCtiPath() == path;
}

} // namespace

TEST(ProducerSwitch, RefusesTheProductsOwnProducerWhileACameraThatItServesNativelyIsOpen)
{
    const struct {
        DiscoveryTypes::EInterfaceType technology;
        std::string producer;
        const char* clearing;
        const char* refusal;
    } cases[] = {
        {typeUsb3, "DIZuzaduroZ3I.cti", "Clear U3V camera map.", "CameraUsb devices are connected!"},
        {typeCL, "RIZIVerazezuZE.cti", "Clear CL camera map.", "CameraCL devices are connected!"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.producer + " beside technology " + std::to_string(entry.technology));
        FakeStack stack(entry.technology);
        stack.setDevices({deviceRecord("S")});
        discover(entry.technology);
        stack->open = {"S"};
        // The log keeps the text of earlier passes, so each check looks at what was written after
        // this size.
        const size_t before = logText().size();
        EXPECT_FALSE(switchesTo("/opt/" + entry.producer));
        const std::string written = logText().substr(before);
        EXPECT_THAT(written, HasSubstr(entry.clearing));
        EXPECT_THAT(written, HasSubstr(entry.refusal));

        // The name is compared as it is: another case, or a path of backslashes, is a foreign producer.
        std::string lower = entry.producer;
        // tolower() is undefined for a negative char, hence the unsigned parameter.
        std::ranges::transform(lower, lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const std::string& other : {"/opt/" + lower, "C:\\opt\\" + entry.producer}) {
            const size_t start = logText().size();
            EXPECT_TRUE(switchesTo(other)) << other;
            EXPECT_THAT(logText().substr(start), Not(HasSubstr(entry.refusal))) << other;
        }
        stack->open.clear();
        // The very path refused above is taken once no device is open, so the refusal hung on the
        // open device and not on the name.
        EXPECT_TRUE(switchesTo("/opt/" + entry.producer));
        EXPECT_TRUE(switchesTo(""));
    }
}
