// Kernels built twice, for the x86-64 baseline and for AVX2, with the one to run chosen once
// when the program or plug-in loads (GCC's target clones). The dsp library is built without
// floating-point contraction and without fast-math, so both builds compute the same operations in
// the same order and give the same bits: the audio never depends on the processor. Eight-lane
// vectors in such kernels go by reference, never by value (their calling convention differs with
// and without AVX). Sanitizer builds and other compilers get the baseline alone (a resolver runs
// while the program is being loaded, before ThreadSanitizer's runtime exists); defining
// DIZIREV_BASELINE_ONLY does the same, to check the baseline on a machine with AVX2.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && \
    !defined(DIZIREV_BASELINE_ONLY)
#define DIZIREV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DIZIREV_AVX2_CLONES
#endif
