/*
 * Tabulates the T.87 arithmetic so that a decoder can look up each step instead of computing it.
 * Each table is a function of one index, into which the arguments are packed, and is built in
 * memory before it is written. The index layouts and entry widths are the file format. The
 * arithmetic shared with the encoder comes from T87.h, so a change there changes both sides.
 */
#include "sim/compression/BitWriter.h"
#include "sim/compression/Compression.h"
#include "sim/compression/T87.h"

#include <bit>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace Sim {
namespace {

template <typename Entry>
void writeTable(const std::string& path, int count, Entry appendEntry)
{
    Bytes bytes;
    for (int index = 0; index < count; ++index)
        appendEntry(bytes, index);
    std::ofstream file(path, std::ios::binary);
    if (!file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw std::runtime_error("cannot write " + path);
}

// Undoes the encoder's folding of signed errors: 0, 1, 2, 3 become 0, -1, 1, -2.
int unmapError(int value)
{
    return value % 2 == 0 ? value / 2 : -(value + 1) / 2;
}

/// T.87, F.1: the error was reduced modulo RANGE.
int reconstruct(int px, int errval, int near)
{
    // With near 2, px 200 and errval 20, rx is 300, above 257, so 52 * 5 is taken off and 40
    // remains.
    const int step = 2 * near + 1;
    int rx = px + errval * step;
    if (rx < -near)
        rx += T87::range(near) * step;
    else if (rx > T87::MaxVal + near)
        rx -= T87::range(near) * step;
    return std::clamp(rx, 0, T87::MaxVal);
}

} // namespace

void writeDecodingTables(const std::string& folder)
{
    writeTable(folder + "/gradient_table.dat", 4096,
               [](Bytes& out, int i) { appendLittle32(out, T87::gradientRegion(i % 512 - 256, i / 512)); });
    // Index 517 is near 2 and mapped error 5: errval is -3, and the words are 15 and 3.
    writeTable(folder + "/errval_table.dat", 2048, [](Bytes& out, int i) {
        const int errval = unmapError(i % 256);
        appendLittle32(out, -errval * (2 * (i / 256) + 1));
        appendLittle32(out, std::abs(errval));
    });
    writeTable(folder + "/px_table.dat", 65536,
               [](Bytes& out, int i) { out.push_back(uint8_t(T87::correctedPrediction(i / 256, i % 256 - 128))); });
    writeTable(folder + "/rx_table.dat", 524288, [](Bytes& out, int i) {
        out.push_back(uint8_t(reconstruct(i % 256, unmapError(i / 256 % 256), i / 65536)));
    });
    // The upper bits hold b + 256, the lower six n. Negative fields are stored as two's complement
    // bytes.
    writeTable(folder + "/stats_table.dat", 32768, [](Bytes& out, int i) {
        const T87::Bias bias = T87::updateBias(i / 64 - 256, i % 64);
        for (const int field : {bias.changeOfC, bias.b, bias.n})
            out.push_back(uint8_t(field));
    });
    // Counts the leading zeros of a 15-bit number: 15 for 0, 14 for 1, 0 for 16384.
    writeTable(folder + "/zero_num_table.dat", 32768,
               [](Bytes& out, int i) { out.push_back(uint8_t(15 - std::bit_width(unsigned(i)))); });
}

} // namespace Sim
