// Builds of one function for more than one kind of processor. On x86-64 Linux with GCC and the
// GNU C library, a function marked PLATFORM_ALSO_FOR_NEWER_PROCESSORS is compiled twice, for
// every x86-64 processor and for those with AVX2 and BMI2 (x86-64-v3), and the loader picks the
// build that the processor runs. Elsewhere the mark is empty and the one build runs everywhere.
// Both builds come from the same source and give the same results; only their speed differs
// (the build compiles without fused multiply-adds, so that also holds for any floating point).
// A build for the thread checker has one build only: the loader picks among clones before the
// checker is running, and the checker's code in the picking function would crash there.
#pragma once

#include <cstddef>  // defines __GLIBC__ where the GNU C library is the C library

#if defined(__x86_64__) && defined(__linux__) && defined(__GLIBC__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__)
#define PLATFORM_ALSO_FOR_NEWER_PROCESSORS [[gnu::target_clones("default", "arch=x86-64-v3")]]
#else
#define PLATFORM_ALSO_FOR_NEWER_PROCESSORS
#endif
