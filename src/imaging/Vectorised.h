#pragma once

/// Before a loop in which no iteration reads what another writes. Inlining loses `__restrict`, but not this.
#if defined(__clang__)
#define QX_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#else
#define QX_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#endif

#include <atomic>

namespace Korva::Imaging {

enum class VectorUnit { baseline, avx2, avx512 };

/// The widest unit that vectorised() may choose. Only tests lower it, to compare the variants.
inline std::atomic<VectorUnit> widestVectorUnit = VectorUnit::avx512;

#if defined(__x86_64__)

template <typename Loop>
[[gnu::target("avx2"), gnu::flatten]] void runWithAvx2(Loop loop)
{
    loop();
}

template <typename Loop>
[[gnu::target("avx512bw,avx512vl,avx512vbmi"), gnu::flatten]] void runWithAvx512(Loop loop)
{
    loop();
}

/// Runs `loop`, compiled for the widest vector unit that this processor has. The loops are plain C++ that the compiler
/// vectorises, so every variant gives the same bytes.
template <typename Loop>
void vectorised(Loop loop)
{
    const VectorUnit widest = widestVectorUnit.load(std::memory_order_relaxed);
    if (widest >= VectorUnit::avx512 && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi"))
        runWithAvx512(loop);
    else if (widest >= VectorUnit::avx2 && __builtin_cpu_supports("avx2"))
        runWithAvx2(loop);
    else
        loop();
}

#else

template <typename Loop>
void vectorised(Loop loop)
{
    loop();
}

#endif

} // namespace Korva::Imaging
