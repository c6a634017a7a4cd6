/*
 * Runs the node map over the camera descriptions in a folder named by the environment, and skips
 * the tests if there is none. forEachFile() loads each XML file and connects it to a memory with
 * computed contents, then hands the map to the check. One check compares values listed beside the
 * file, the other reads every node and writes its value back.
 */
#include "Fixture.h"
#include "support/Environment.h"

#include <filesystem>
#include <sstream>

using namespace GenApi;

namespace {

/// The memory over which the values beside each file were worked out.
class HashedMemory : public IPort {
public:
    // Always readable and writable, while writes are dropped. The values thus depend on the
    // address alone and not on what was accessed before.
    EAccessMode GetAccessMode() const override { return RW; }
    void Write(const void*, int64_t, int64_t) override {}

    void Read(void* buffer, int64_t address, int64_t length) override
    {
        // The product wraps at 32 bits and its top byte is used: address 0 gives 0, address 1
        // gives 2654435761 >> 24 = 158. Any change here invalidates the listed values.
        for (int64_t i = 0; i < length; ++i)
            static_cast<uint8_t*>(buffer)[i] = static_cast<uint32_t>(address + i) * 2654435761u >> 24;
    }
};

class RealFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, so forEachFile() may dereference the
        // folder without asking again.
        if (!cameraXmlFolder())
            GTEST_SKIP() << WithoutCameraXml;
    }

    void forEachFile(const std::function<void(CNodeMapRef&, std::filesystem::path)>& check)
    {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(*cameraXmlFolder())) {
            if (entry.path().extension() != ".xml")
                continue;
            SCOPED_TRACE(entry.path().filename());
            // Declared before the map, and so destroyed after it, as the map holds a pointer to
            // it.
            HashedMemory memory;
            CNodeMapRef map;
            map._LoadXMLFromString(readFile(entry.path()));
            ASSERT_TRUE(map._Connect(&memory) || map._Connect(&memory, "InterfacePort"));
            check(map, entry.path());
            ++files;
        }
        // Keeps a folder without descriptions from passing as a success.
        EXPECT_GT(files, 0);
    }
};

// Also takes null: both casts then fail and the result is "no number". That has a blank in it,
// which no expected value read with >> can contain, so an unknown name never matches.
std::string numberAsText(INode* feature)
{
    if (auto* integer = dynamic_cast<IInteger*>(feature))
        return std::to_string(integer->GetValue());
    char text[32] = "no number";
    if (auto* real = dynamic_cast<IFloat*>(feature))
        std::snprintf(text, sizeof text, "%.9g", real->GetValue());
    return text;
}

void readAndWriteBack(INode* feature)
{
    if (!IsReadable(feature->GetAccessMode()))
        return;
    // Asked before the value is read, and used for each interface that the node offers.
    const bool writable = IsWritable(feature->GetAccessMode());
    const auto roundTrip = [&](auto* typed) {
        if (!typed)
            return;
        // Outside the try block, so a fault while reading reaches the caller, and only the write
        // may fail for want of a connection.
        const auto value = typed->GetValue();
        try {
            if (writable)
                typed->SetValue(value);
        } catch (const AccessException& fault) {
            // A limit may come from a chunk, and there is none here.
            EXPECT_PRED_FORMAT2(testing::IsSubstring, "not connected", fault.what());
        }
    };
    roundTrip(dynamic_cast<IInteger*>(feature));
    roundTrip(dynamic_cast<IFloat*>(feature));
    roundTrip(dynamic_cast<IBoolean*>(feature));
    roundTrip(dynamic_cast<IString*>(feature));
    if (auto* enumeration = dynamic_cast<IEnumeration*>(feature))
        enumeration->GetIntValue();
    if (auto* bytes = dynamic_cast<IRegister*>(feature)) {
        uint8_t first = 0;
        // One byte at most, as `first` holds no more. A register of length 0 is asked for 0 bytes.
        bytes->Get(&first, std::min<int64_t>(bytes->GetLength(), 1));
    }
}

TEST_F(RealFiles, MeetEveryListedValue)
{
    forEachFile([](CNodeMapRef& map, std::filesystem::path path) {
        // replace_extension changes the path in place, which is why this check takes it by value.
        std::istringstream lines(readFile(path.replace_extension(".values")));
        int listed = 0;
        // Each pair is a name and the text expected from numberAsText(). Reading ends at the first
        // incomplete pair, and the count below catches an empty or absent list.
        for (std::string name, expected; lines >> name >> expected; ++listed)
            EXPECT_NO_THROW(EXPECT_EQ(numberAsText(map._GetNode(name)), expected) << name) << name;
        EXPECT_GT(listed, 0);
    });
}

TEST_F(RealFiles, EveryNodeAnswersOrBlamesTheRandomMemory)
{
    forEachFile([](CNodeMapRef& map, const std::filesystem::path&) {
        node_vector nodes;
        map._GetNodes(nodes);
        for (INode* each : nodes) {
            try {
                // Computed memory may hold values outside a node's range, match neither state of a
                // boolean, or give an impossible length. Just these faults are accepted. The
                // handler for OutOfRangeException has to come first, or the general one would take
                // it and test its text.
                readAndWriteBack(each);
            } catch (const OutOfRangeException&) {
            } catch (const GenericException& fault) {
                const std::string text = fault.what();
                EXPECT_TRUE(text.find("OnValue") != text.npos || text.find("its Length of") != text.npos)
                    << each->GetName() << ": " << text;
            }
        }
    });
}

} // namespace
