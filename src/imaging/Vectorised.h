#pragma once

namespace Korva::Imaging {

#if defined(__x86_64__)

template <typename Loop>
[[gnu::target("avx2"), gnu::flatten]] void runWithAvx2(Loop loop)
{
    loop();
}

/// Runs `loop`, compiled for the widest vector unit that this processor has. The loops are plain C++ that the compiler
/// vectorises, so every variant gives the same bytes.
template <typename Loop>
void vectorised(Loop loop)
{
    if (__builtin_cpu_supports("avx2"))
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
