#pragma once

#include <cstddef>
#include <cstdint>

/// A description comes from the device, so everything that it can make large has a limit, far above any honest file.
namespace GenApi::Limits {

constexpr size_t DescriptionBytes = 32 << 20;
constexpr size_t Nodes = 200'000;
constexpr size_t NameLength = 512;
constexpr int GroupDepth = 64;
/// Elements read while loading, a long text counting as several. Those of a StructReg count once for each entry.
constexpr size_t LoadWork = 4'000'000;

/// Brackets and operators nested in one formula.
constexpr int FormulaDepth = 1000;
/// Nodes that wait for one another's values. A reference cycle ends here.
constexpr int ChainDepth = 200;
/// Nodes and links visited, and formula instructions run, for one read or write. Shared references could make that
/// exponential.
constexpr size_t EvaluationWork = 2'000'000;
/// What one port access counts as, since it takes a round trip to the device.
constexpr size_t PortAccessWork = 1000;

constexpr int64_t RegisterBytes = 256 << 20;
constexpr int64_t StringBytes = 64 << 10;
/// Longer registers are never cached.
constexpr size_t CachedBytes = 4096;

} // namespace GenApi::Limits
