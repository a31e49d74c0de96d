/*
 * Asks the CPU for its features on the first call and keeps the widest unit whose whole set is
 * present.
 */
#include "cipher/vectors.h"

namespace vlmax {

VectorUnit CpuVectorUnit() {
#if VLMAX_VECTORS
  static const VectorUnit unit = [] {
    // A missing POPCNT alone gives Sse2, even where AVX2 is there.
    if (!__builtin_cpu_supports("ssse3") || !__builtin_cpu_supports("popcnt")) return VectorUnit::Sse2;
    if (!__builtin_cpu_supports("avx2")) return VectorUnit::Ssse3;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512vbmi") || !__builtin_cpu_supports("avx512vbmi2") ||
        !__builtin_cpu_supports("bmi2")) {
      return VectorUnit::Avx2;
    }
    return VectorUnit::Avx512;
  }();
  return unit;
#else
  return VectorUnit::None;
#endif
}

}  // namespace vlmax
