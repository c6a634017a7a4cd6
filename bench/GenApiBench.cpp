// What loading a description costs beyond parsing its XML, and what a cached read costs.
// With QXSDK_CAMERA_XML set, the largest file of that folder is measured as well.

#include "genapi/GenApi.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

namespace {

// Counts for the whole program, benchmark library included, so only the difference between two
// readings means anything. It is a plain integer, exact only while a single thread allocates.
size_t g_allocations = 0;

/// Features as cameras describe them: texts, a limit from a formula, a register with invalidators, and a selector.
std::string generatedDescription()
{
    // Each # becomes the number of the copy, also within the address: copy 7 gets 0x70 and copy 12
    // gets 0x120, so the 4-byte registers never overlap. Every copy's register names Mode0 as an
    // invalidator, which gives that one node as many dependents as there are copies.
    const std::string_view feature = R"(
  <Integer Name="Feature#" NameSpace="Custom">
    <ToolTip>Sets one of the many quantities of the device.</ToolTip>
    <Description>Sets one of the many quantities of the device, within a limit that depends on the mode.</Description>
    <DisplayName>Feature #</DisplayName>
    <Visibility>Expert</Visibility>
    <pValue>Register#</pValue>
    <Min>0</Min>
    <pMax>Limit#</pMax>
  </Integer>
  <IntSwissKnife Name="Limit#">
    <pVariable Name="MODE">Mode#</pVariable>
    <Formula>(MODE = 0) ? 4096 : (2048 &gt;&gt; MODE)</Formula>
  </IntSwissKnife>
  <IntReg Name="Register#">
    <Address>0x#0</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <pInvalidator>Mode0</pInvalidator>
    <pInvalidator>Mode#</pInvalidator>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="Mode#">
    <EnumEntry Name="Off"><DisplayName>Off</DisplayName><Value>0</Value></EnumEntry>
    <EnumEntry Name="On"><DisplayName>On</DisplayName><Value>1</Value></EnumEntry>
    <Value>0</Value>
    <pSelected>Feature#</pSelected>
  </Enumeration>)";

    std::string xml = R"(<RegisterDescription><Port Name="Device"/>)";
    // The size is checked between copies, so the last one is always whole and the text ends
    // somewhat above the bound.
    for (int i = 0; xml.size() < 1'300'000; ++i) {
        for (const char c : feature)
            xml += c == '#' ? std::to_string(i) : std::string(1, c);
    }
    return xml + "</RegisterDescription>";
}

// Gives an empty text when the variable is unset or the folder holds no .xml file, which load()
// reports as a skipped benchmark. Subfolders are not searched.
std::string largestRealDescription()
{
    const char* folder = std::getenv("QXSDK_CAMERA_XML");
    if (!folder)
        return {};
    std::string xml;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Compares with the text kept so far, so a file is read only if it is larger than that,
        // and of equal ones the first stays.
        if (entry.path().extension() == ".xml" && entry.file_size() > xml.size()) {
            std::ifstream file(entry.path(), std::ios::binary);
            xml.assign(std::istreambuf_iterator<char>(file), {});
        }
    }
    return xml;
}

double millisecondsOf(auto action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Those of the node map's own parse, so that the ratio shows only the work beyond parsing.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

/// The two take turns, and the best time of each counts, so that other load on the machine cancels out.
void load(benchmark::State& state, std::string (*source)())
{
    const std::string xml = source();
    if (xml.empty())
        return state.SkipWithError("QXSDK_CAMERA_XML is not set");

    // Higher than any real measurement (over eleven days), so the first iteration replaces it.
    double parseMs = 1e9;
    double loadMs = 1e9;
    for (auto _ : state) {
        {
            // The inner scope frees the parsed document before the load begins. Its destruction,
            // like that of the map, falls outside both timed actions but inside the iteration time
            // that the benchmark itself reports, so the counters are the figures to compare.
            pugi::xml_document document;
            parseMs =
                std::min(parseMs, millisecondsOf([&] { document.load_buffer(xml.data(), xml.size(), ParseOptions); }));
        }
        GenApi::CNodeMapRef map;
        loadMs = std::min(loadMs, millisecondsOf([&] { map._LoadXMLFromString(xml); }));
    }
    state.counters["bytes"] = static_cast<double>(xml.size());
    state.counters["parse_ms"] = parseMs;
    state.counters["load_ms"] = loadMs;
    state.counters["ratio"] = loadMs / parseMs;
}

class ZeroPort : public GenApi::IPort {
public:
    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t, int64_t length) override { std::fill_n(static_cast<char*>(buffer), length, 0); }
    void Write(const void*, int64_t, int64_t) override {}
};

void cachedRead(benchmark::State& state, const char* name)
{
    // Declared before the map, which is given its address, so that the map is destroyed first.
    ZeroPort port;
    GenApi::CNodeMapRef map;
    map._LoadXMLFromString(generatedDescription());
    map._Connect(&port);
    auto& feature = dynamic_cast<GenApi::IInteger&>(*map._GetNode(name));
    // The first read fills the cache outside the loop; otherwise its work would count against the
    // cached reads.
    feature.GetValue();

    size_t allocations = 0;
    for (auto _ : state) {
        // Sampled right around the read, so that allocations made elsewhere in the program between
        // iterations stay out of the sum.
        const size_t before = g_allocations;
        benchmark::DoNotOptimize(feature.GetValue());
        allocations += g_allocations - before;
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    // The sum covers all iterations, so a single allocation in any of them fails the benchmark.
    if (allocations != 0)
        state.SkipWithError("a cached read allocated memory");
}

} // namespace

// Not inlined, or GCC pairs malloc with delete and warns.
[[gnu::noinline]] void* operator new(size_t size)
{
    ++g_allocations;
    // malloc may answer a size of 0 with null, which would look like exhausted memory here, so at
    // least one byte is requested.
    if (void* memory = std::malloc(std::max<size_t>(size, 1)))
        return memory;
    throw std::bad_alloc();
}

// Must match the malloc above. The standard array forms forward to these operators and are counted
// too; the over-aligned forms are not replaced.
[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}

BENCHMARK_CAPTURE(load, generated, generatedDescription)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, real, largestRealDescription)->Unit(benchmark::kMillisecond);
// Feature7 gets its value from a register behind the port, Limit7 from a formula over Mode7.
BENCHMARK_CAPTURE(cachedRead, register, "Feature7");
BENCHMARK_CAPTURE(cachedRead, formula, "Limit7");
BENCHMARK_MAIN();
