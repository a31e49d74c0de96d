/*
 * Sums a piece in 64-byte steps over eight 64-bit lanes: each word is added to its lane's a, and
 * the new a to its b. SumOf takes the AVX2 loop where the CPU has it, else the SSE2 one if built;
 * SumOfRest then adds what is left and folds the lanes into one number.
 */
#include "cli/checksum.h"

#include <cstddef>
#include <cstring>

#include "cipher/vectors.h"

#if VLMAX_VECTORS
#include <immintrin.h>
#endif

namespace vlmax::cli {
namespace {

// The rest of a piece after the vector steps, into the first of the sums,
// and the sums made one.
std::uint64_t SumOfRest(const char* data, std::size_t size, std::uint64_t (&a)[8], std::uint64_t (&b)[8]) {
  std::size_t i = 0;
  // Lane 0 alone takes the rest: at most 63 bytes after a vector loop, the whole piece in a build
  // without one.
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    a[0] += word;
    b[0] += a[0];
  }
  for (; i < size; ++i) {
    a[0] += static_cast<unsigned char>(data[i]);
    b[0] += a[0];
  }
  std::uint64_t sum = 0;
  // The turn by 7 makes the order of the lanes count; without the turn by 1, equal a and b would
  // cancel out.
  for (int lane = 0; lane < 8; ++lane)
    sum = (sum << 7 | sum >> 57) ^ a[lane] ^ (b[lane] << 1 | b[lane] >> 63);
  return sum;
}

#if VLMAX_VECTORS
__attribute__((target("avx2"))) std::uint64_t SumOfWide(std::string_view piece) {
  __m256i va[2], vb[2];
  for (int v = 0; v < 2; ++v) {
    va[v] = _mm256_set1_epi64x(1);
    vb[v] = _mm256_setzero_si256();
  }
  std::size_t i = 0;
  for (; i + 64 <= piece.size(); i += 64) {
    for (int v = 0; v < 2; ++v) {
      va[v] = _mm256_add_epi64(
          va[v], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece.data() + i + 32 * v)));
      vb[v] = _mm256_add_epi64(vb[v], va[v]);
    }
  }
  std::uint64_t a[8], b[8];
  for (int v = 0; v < 2; ++v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + 4 * v), va[v]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + 4 * v), vb[v]);
  }
  return SumOfRest(piece.data() + i, piece.size() - i, a, b);
}
#endif

}  // namespace

std::uint64_t SumOf(std::string_view piece) {
#if VLMAX_VECTORS
  if (VectorUnitHere() >= VectorUnit::Avx2) return SumOfWide(piece);
#endif
  // As a starts at 1, zero words count too: 128 zero bytes leave a at 1 and b at 2 in each lane.
  std::uint64_t a[8] = {1, 1, 1, 1, 1, 1, 1, 1}, b[8] = {};
  std::size_t i = 0;
#if VLMAX_VECTORS
  __m128i va[4], vb[4];
  for (int v = 0; v < 4; ++v) {
    va[v] = _mm_set1_epi64x(1);
    vb[v] = _mm_setzero_si128();
  }
  for (; i + 64 <= piece.size(); i += 64) {
    for (int v = 0; v < 4; ++v) {
      va[v] =
          _mm_add_epi64(va[v], _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece.data() + i + 16 * v)));
      vb[v] = _mm_add_epi64(vb[v], va[v]);
    }
  }
  for (int v = 0; v < 4; ++v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + 2 * v), va[v]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 2 * v), vb[v]);
  }
#endif
  return SumOfRest(piece.data() + i, piece.size() - i, a, b);
}

}  // namespace vlmax::cli
