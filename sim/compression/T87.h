#pragma once

#include <algorithm>

/// The arithmetic of ITU-T T.87 for 8-bit samples, under its own names and with the numbers of its code segments.
namespace Sim::T87 {

constexpr int MaxVal = 255;
constexpr int Reset = 62;

constexpr int range(int near)
{
    return (MaxVal + 2 * near) / (2 * near + 1) + 1;
}

/// A.4 with the default thresholds. Its regions -4 to 4 become 0 to 7, the last two as one. A flat area must not be
/// region 0: context 0 is never coded, and every stripe starts flat.
constexpr int gradientRegion(int d, int near)
{
    const int t1 = 3 + 3 * near;
    const int t2 = 7 + 5 * near;
    const int t3 = 21 + 7 * near;
    return (d > -t3) + (d > -t2) + (d > -t1) + (d >= -near) + (d > near) + (d >= t1) + (d >= t2);
}

/// A.6
constexpr int correctedPrediction(int px, int c)
{
    return std::clamp(px + c, 0, MaxVal);
}

struct Bias {
    int b = 0;
    int n = 1;
    int changeOfC = 0;
};

/// A.12 from its test of N on, and A.13.
constexpr Bias updateBias(int b, int n)
{
    if (n == Reset) {
        b = b >= 0 ? b >> 1 : -((1 - b) >> 1);
        n >>= 1;
    }
    ++n;
    if (b <= -n)
        return {std::max(b + n, -n + 1), n, -1};
    if (b > 0)
        return {std::min(b - n, 0), n, 1};
    return {b, n, 0};
}

} // namespace Sim::T87
