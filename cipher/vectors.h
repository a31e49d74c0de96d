// The program's vector code: where it is built, and which of the CPU's
// vector units it may use. It is built on x86-64 with GCC or Clang, unless
// a build leaves it out (VLMAX_NO_VECTORS) or leaves out its wider units
// (VLMAX_NO_WIDE_VECTORS: AVX2 and AVX-512; VLMAX_NO_WIDEST_VECTORS:
// AVX-512), to run as a machine without them does; the CPU is asked once.
// Where VLMAX_VECTORS is 1, a file includes the intrinsics it uses
// (<immintrin.h>) itself.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VLMAX_NO_VECTORS)
#define VLMAX_VECTORS 1
#else
#define VLMAX_VECTORS 0
#endif

#include <algorithm>

namespace vlmax {

// The sets of features that the vector code is written for, each with the
// ones before it.
enum class VectorUnit {
  None,
  Sse2,    // every x86-64 CPU
  Ssse3,   // SSSE3 and POPCNT
  Avx2,    // AVX2
  Avx512,  // AVX-512 F, BW, VBMI and VBMI2, and BMI2
};

// The widest of them that this CPU has; None in a build without vector code.
VectorUnit CpuVectorUnit();

// The widest that the code of the file including this is built to try. A
// constant of each file's own (as a const, it is seen in that file alone):
// one library may be built again with fewer units.
constexpr VectorUnit TriedVectorUnit =
#if !VLMAX_VECTORS
    VectorUnit::None;
#elif defined(VLMAX_NO_WIDE_VECTORS)
    VectorUnit::Ssse3;
#elif defined(VLMAX_NO_WIDEST_VECTORS)
    VectorUnit::Avx2;
#else
    VectorUnit::Avx512;
#endif

// The widest unit that the code of the file including this uses here: what
// the CPU has, up to what the build tries. Static for the same reason, and
// kept by each file, so that a loop asks no other file each time.
static inline VectorUnit VectorUnitHere() {
  if constexpr (TriedVectorUnit == VectorUnit::None) {
    return VectorUnit::None;
  } else {
    static const VectorUnit unit = std::min(CpuVectorUnit(), TriedVectorUnit);
    return unit;
  }
}

}  // namespace vlmax
