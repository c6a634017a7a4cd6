/*
 * Measures pixel format conversions of a full frame against a plain memcpy as large as their
 * output, so that the figure depends less on the machine's memory speed. Each registered case
 * fills its buffers with noise, then times one copy and one conversion per iteration. The
 * conversion's time goes to the benchmark by hand, and the ratios are kept for the median.
 */
#include "imaging/Convert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace Korva::Imaging;
using namespace PixelFormat;

constexpr uint32_t width = 2448;
constexpr uint32_t height = 2048;

std::vector<uint8_t> noise(uint32_t format)
{
    // Multiplied before dividing, so that 12 bits a pixel come to 7,520,256 bytes and not to one
    // byte a pixel.
    std::vector<uint8_t> bytes(size_t{width} * height * bitsPerPixel(format) / 8);
    // The default seed gives the same bytes on every run.
    std::ranges::generate(bytes, std::minstd_rand());
    return bytes;
}

template <typename Action>
double secondsOf(Action action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    // Makes the written bytes count as used, so that the compiler cannot drop the copy.
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Reports the median of the conversion's time over that of a memcpy of its output, the two taken in turns.
void conversion(benchmark::State& state, uint32_t from, uint32_t to, Demosaic method)
{
    const std::vector<uint8_t> source = noise(from), copySource = noise(to);
    // Starting as a copy touches the output's pages before the first timing.
    std::vector<uint8_t> output = copySource;
    std::vector<double> ratios;
    for ([[maybe_unused]] auto iteration : state) {
        const double copy = secondsOf([&] { std::memcpy(output.data(), copySource.data(), output.size()); });
        const double converted = secondsOf([&] {
            if (convert({source, width, height, from}, to, method, output).status != Status::ok)
                state.SkipWithError("conversion failed");
        });
        state.SetIterationTime(converted);
        ratios.push_back(converted / copy);
    }
    std::ranges::sort(ratios);
    state.counters["x_memcpy"] = ratios[ratios.size() / 2];
}

#define CONVERSION(name, ...)                                                                                          \
    BENCHMARK_CAPTURE(conversion, name, __VA_ARGS__)->UseManualTime()->Unit(benchmark::kMillisecond)

CONVERSION(bilinear_Bayer8_to_BGR8, BayerGR8, BGR8, Demosaic::bilinear);
CONVERSION(edge_directed_Bayer8_to_BGR8, BayerGR8, BGR8, Demosaic::edgeDirected);
CONVERSION(YUV422_to_BGR8, YUV422_8, BGR8, Demosaic::nearest);
CONVERSION(Mono12Packed_to_Mono8, Mono12Packed, Mono8, Demosaic::nearest);

} // namespace

BENCHMARK_MAIN();
