// Loads the input as a description, plain and zipped, then uses every node. Only a GenericException may come of it.

#include "Fuzz.h"
#include "genapi/GenApi.h"

#include <algorithm>

using namespace GenApi;

namespace {

// Stands in for a device that is always accessible. Writes are dropped, so a value read back comes
// from its address and not from what was set.
class PatternPort : public IPort {
public:
    EAccessMode GetAccessMode() const override { return RW; }
    void Write(const void*, int64_t, int64_t) override {}

    void Read(void* buffer, int64_t address, int64_t length) override
    {
        // The whole read gets one value, taken from its start address: a read at 0x104 gives bytes
        // of 0x41, whatever its length.
        std::fill_n(static_cast<uint8_t*>(buffer), length, static_cast<uint8_t>(address >> 2));
    }
};

// Runs the actions in order, each in its own try block, so one that throws does not keep the next
// from running. Exceptions of other types pass through and end the run.
void attempt(auto... actions)
{
    const auto one = [](auto action) {
        try {
            action();
        } catch (const GenericException&) {
        }
    };
    (one(actions), ...);
}

// Calls made outside attempt must not throw at all, whatever the description holds; here just the
// access mode may.
void useMetadata(INode& node)
{
    node_vector related;
    std::string value;
    std::string attribute;
    node.GetDisplayName();
    node.GetDescription();
    node.GetVisibility();
    node.GetCachingMode();
    node.GetNameSpace();
    node.GetParents(related);
    node.GetSelectingFeatures(related);
    node.GetProperty("Address", value, attribute);
    // Registered before useValue writes to the node, so the callback is in place for those
    // changes.
    node.RegisterCallback([](INode*) {});
    attempt([&] { node.GetAccessMode(); });
}

// Takes the null of a failed cast and then does nothing. The limits are read inside the same
// action as the write, so a minimum that throws skips its own write but not that of the maximum.
void useNumber(auto* number)
{
    if (number) {
        attempt([&] { number->GetUnit(); }, [&] { number->GetRepresentation(); }, [&] { number->GetValue(true); },
                [&] { number->SetValue(1); }, [&] { number->SetValue(number->GetMin()); },
                [&] { number->SetValue(number->GetMax()); });
    }
}

// The casts are independent tests, not alternatives, so a node with several interfaces is used
// through each of them.
void useValue(INode* node)
{
    useNumber(dynamic_cast<IInteger*>(node));
    useNumber(dynamic_cast<IFloat*>(node));
    node_vector members;
    if (auto* integer = dynamic_cast<IInteger*>(node))
        attempt([&] { integer->GetInc(); });
    if (auto* category = dynamic_cast<ICategory*>(node))
        category->GetFeatures(members);
    if (auto* entry = dynamic_cast<IEnumEntry*>(node))
        attempt([&] { entry->GetValue(); }, [&] { entry->GetSymbolic(); });
    if (auto* flag = dynamic_cast<IBoolean*>(node))
        attempt([&] { flag->GetValue(); }, [&] { flag->SetValue(true); });
    if (auto* text = dynamic_cast<IString*>(node))
        attempt([&] { text->SetValue(text->GetValue()); }, [&] { text->GetMaxLength(); });
    if (auto* choice = dynamic_cast<IEnumeration*>(node))
        attempt([&] { choice->SetIntValue(choice->GetIntValue()); }, [&] { choice->GetEntries(members); });
    if (auto* command = dynamic_cast<ICommand*>(node))
        attempt([&] { command->Execute(); }, [&] { command->IsDone(); });
    if (auto* port = dynamic_cast<IChunkPort*>(node))
        attempt([&] { port->GetChunkID(); });
    if (auto* bytes = dynamic_cast<IRegister*>(node)) {
        uint8_t buffer[64] = {};
        // Caps the transfer at the buffer: a register of 200 bytes is asked for 64, one of 4 for
        // 4. It is called within the actions because GetLength may throw too.
        const auto length = [&] { return std::min<int64_t>(bytes->GetLength(), sizeof buffer); };
        attempt([&] { bytes->Get(buffer, length()); }, [&] { bytes->Set(buffer, length()); },
                [&] { bytes->GetAddress(); });
    }
}

void useMap(CNodeMapRef& map)
{
    PatternPort port;
    map._Connect(&port);

    // Chunk 1, and an event with the id 1.
    const uint8_t data[] = {0, 0, 0, 1, 5, 6, 7, 8, 0, 0, 0, 1, 0, 0, 0, 8};
    // GigE Vision chunks are read from the end: the last four bytes give the length 8, the four
    // before them the id 1, and the chunk's data is the eight bytes in front.
    CChunkAdapterGEV(map).AttachBuffer(data, sizeof data);
    CEventAdapterGEV(map).DeliverMessage(data, sizeof data);

    node_vector nodes;
    map._GetNodes(nodes);
    for (INode* node : nodes) {
        useMetadata(*node);
        useValue(node);
    }
    // The time is in milliseconds, so this acts as if 100 seconds had passed for nodes that have a
    // polling time.
    attempt([&] { map._Poll(100000); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CNodeMapRef map;
    attempt(
        [&] {
            // The size goes along because the input has no terminating null and may hold zero
            // bytes. The zipped load is tried on the same map, whether or not this one threw.
            map._LoadXMLFromString({reinterpret_cast<const char*>(data), size});
        },
        [&] { map._LoadXMLFromZIPData(data, size); });
    if (map.isLoaded())
        useMap(map);
    return 0;
}
