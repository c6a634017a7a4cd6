/*
 * Provides the simulated device and the short notation in which the tests write their
 * descriptions. The strings from node(), reg() and named() go through description() into
 * NodeMapTest::load(), which connects the new map to a MemoryPort. Memory and log belong to the
 * port and survive a reload, so a test that loads repeatedly sees what earlier rounds left unless
 * it resets it.
 */
#include "Fixture.h"

#include <algorithm>
#include <sstream>

namespace {

// `digits` is a minimum: toHex(10) is "A" and toHex(10, 2) is "0A", and longer values are not cut.
std::string toHex(uint64_t value, int digits = 1)
{
    char text[20];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace

void MemoryPort::Read(void* buffer, int64_t address, int64_t length)
{
    m_log.push_back("R " + toHex(address) + " " + std::to_string(length));
    for (int64_t i = 0; i < length; ++i)
        static_cast<uint8_t*>(buffer)[i] = m_memory[address + i];
}

void MemoryPort::Write(const void* buffer, int64_t address, int64_t length)
{
    std::string hex;
    for (int64_t i = 0; i < length; ++i)
        hex += toHex(static_cast<const uint8_t*>(buffer)[i], 2);
    // Logged and stored before the throw below, so a write whose answer is lost can still be seen
    // in the log and in the memory.
    m_log.push_back("W " + toHex(address) + " " + hex);
    poke(address, hex);
    if (losesAnswers)
        throw GenApi::GenericException("no answer");
}

void MemoryPort::poke(int64_t address, std::string_view hex)
{
    for (const uint8_t byte : fromHex(hex))
        m_memory[address++] = byte;
}

std::vector<uint8_t> fromHex(std::string_view hex)
{
    std::string digits(hex);
    // Blanks go first, because the loop below takes the digits strictly in pairs.
    std::erase(digits, ' ');
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at < digits.size(); at += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(at, 2), nullptr, 16)));
    return bytes;
}

std::string description(const std::string& nodes)
{
    return R"(<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1">)" + nodes +
           R"(<Port Name="Device"/></RegisterDescription>)";
}

std::string named(const std::string& tag, const std::string& name, const std::string& text)
{
    return "<" + tag + " Name=\"" + name + "\">" + text + "</" + tag + ">";
}

std::string node(const std::string& kind, const std::string& name, const std::string& properties,
                 const std::string& more)
{
    std::string children;
    std::istringstream words(properties);
    // A tag runs to the first '=', its text to the next blank. Texts may therefore contain further
    // '=' but no blanks, and they are inserted without escaping, so '<' and '&' have to be passed
    // through `more`.
    for (std::string tag, text; std::getline(words >> std::ws, tag, '=') && words >> text;)
        children += "<" + tag + ">" + text + "</" + tag + ">";
    return named(kind, name, children + more);
}

std::string reg(const std::string& kind, const std::string& name, const std::string& properties,
                const std::string& more)
{
    std::string all = properties;
    for (const std::string fallback : {"Length=4", "AccessMode=RW", "pPort=Device", "Endianess=BigEndian"}) {
        // The search includes the '=', and "pLength=I" contains "Length=", so a length given by
        // reference also keeps the default Length=4 away.
        if (properties.find(fallback.substr(0, fallback.find('=') + 1)) == properties.npos)
            all += " " + fallback;
    }
    return node(kind, name, all, more);
}

std::string faultOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const GenApi::GenericException& fault) {
        return fault.GetDescription();
    }
    // Returned as text, so that EXPECT_FAULT fails with a readable message. Exceptions of other
    // types pass through to the caller.
    return "(nothing was thrown)";
}

void NodeMapTest::load(const std::string& nodes)
{
    map = GenApi::CNodeMapRef();
    map._LoadXMLFromString(description(nodes));
    // A failed assertion leaves only this function, and the calling test goes on.
    ASSERT_TRUE(map._Connect(&port));
}

void NodeMapTest::watch(const Log& names)
{
    for (const std::string& name : names)
        get(name).RegisterCallback([this](GenApi::INode* changed) { m_changes.push_back(changed->GetName()); });
}

Log NodeMapTest::takeChanges()
{
    // Sorted so that tests do not depend on the order in which the callbacks fire.
    std::ranges::sort(m_changes);
    return std::exchange(m_changes, {});
}
