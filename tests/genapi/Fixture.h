#pragma once

#include "genapi/GenApi.h"

#include <gtest/gtest.h>
#include <map>

using Log = std::vector<std::string>;

/// Memory that is 0 until written, and a log of the accesses: "R 10 4" (address, length), "W 10 0A0B" (address, bytes).
class MemoryPort : public GenApi::IPort {
public:
    GenApi::EAccessMode GetAccessMode() const override { return accessMode; }
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;

    /// Changes the memory as the device itself would.
    void poke(int64_t address, std::string_view hex);
    Log takeLog() { return std::exchange(m_log, {}); }

    GenApi::EAccessMode accessMode = GenApi::RW;
    /// Writes take effect, and then throw.
    bool losesAnswers = false;

private:
    std::map<int64_t, uint8_t> m_memory;
    Log m_log;
};

/// Blanks are ignored.
std::vector<uint8_t> fromHex(std::string_view hex);

/// A description of `nodes` and the port "Device".
std::string description(const std::string& nodes);

/// Spells an element from "Length=4 pPort=Device", followed by `more` as it stands.
std::string node(const std::string& kind, const std::string& name, const std::string& properties,
                 const std::string& more = "");

/// A writable, big-endian, 4-byte register of "Device", unless `properties` say otherwise.
std::string reg(const std::string& kind, const std::string& name, const std::string& properties,
                const std::string& more = "");

/// <tag Name="name">text</tag>
std::string named(const std::string& tag, const std::string& name, const std::string& text);

/// The description of the GenericException that `action` throws.
std::string faultOf(const std::function<void()>& action);

#define EXPECT_FAULT(statement, part) EXPECT_PRED_FORMAT2(testing::IsSubstring, part, faultOf([&] { statement; }))

class NodeMapTest : public testing::Test {
protected:
    /// Replaces the map, and binds the port.
    void load(const std::string& nodes);

    template <typename Interface = GenApi::INode>
    Interface& get(const std::string& name)
    {
        auto* found = dynamic_cast<Interface*>(map._GetNode(name));
        if (!found)
            throw std::logic_error("no such feature: " + name);
        return *found;
    }

    GenApi::IInteger& integer(const std::string& name) { return get<GenApi::IInteger>(name); }
    GenApi::IFloat& real(const std::string& name) { return get<GenApi::IFloat>(name); }
    GenApi::EAccessMode accessOf(const std::string& name) { return get(name).GetAccessMode(); }

    /// Logs the changes of these nodes by name.
    void watch(const Log& names);
    /// Sorted.
    Log takeChanges();

    MemoryPort port;
    GenApi::CNodeMapRef map;

private:
    Log m_changes;
};
