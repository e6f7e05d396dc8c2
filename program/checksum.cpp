#include "program/checksum.h"

#include <array>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KELVARN_CRC32_FOLDING 1
#endif

namespace {

// Remainders of each byte value: table[b] is the CRC register after
// shifting b through it.
constexpr std::array<std::uint32_t, 256> make_byte_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = b;
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
    table[b] = r;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> byte_table = make_byte_table();

// The register (not inverted) after the bytes.
std::uint32_t shift_bytes(std::uint32_t reg, const unsigned char* p, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) reg = (reg >> 8) ^ byte_table[(reg ^ p[k]) & 0xffu];
  return reg;
}

#ifdef KELVARN_CRC32_FOLDING

// Compiled for AVX, whose three-operand forms spare the copies of the
// lanes that the two-operand SSE forms need: a third fewer instructions.
#define KELVARN_FOLDING_TARGET __attribute__((target("avx,pclmul")))

KELVARN_FOLDING_TARGET inline __m128i load(const unsigned char* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// a folded forward by the distance of the constants k (its low half over
// k's low half, its high half over k's high half) and added to b.
KELVARN_FOLDING_TARGET inline __m128i fold(__m128i a, __m128i k, __m128i b) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}

// Folding with carry-less multiplication (Gopal et al., "Fast CRC
// computation for generic polynomials using PCLMULQDQ", Intel 2009): eight
// 128-bit lanes are folded forward by 1024 bits at a time, then into one
// lane, which is reduced to the 32-bit register by Barrett reduction. The
// constants are x^k mod P(x) for the reflected polynomial, bit-reflected:
// k1, k2 = x^(8*128+32), x^(8*128-32) (a fold over eight lanes); k3, k4 =
// x^(128+32), x^(128-32) (over one lane); k5 = x^64 mod P; mu = floor(x^64
// / P) and P itself (33 bits). About a quarter of an instruction a byte,
// against five for the table. `size` is at least 128 and a multiple of 16.
KELVARN_FOLDING_TARGET std::uint32_t fold_blocks(std::uint32_t reg, const unsigned char* p,
                                                 std::size_t size) {
  constexpr int lanes = 8;
  const __m128i k1k2 = _mm_set_epi64x(0x14a7fe880LL, 0x1e88ef372LL);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
  const __m128i poly_mu = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x[lanes];
  for (int k = 0; k < lanes; ++k) x[k] = load(p + 16 * k);
  x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(reg)));
  const unsigned char* const end = p + size;
  for (p = p + 16 * lanes; end - p >= 16 * lanes; p = p + 16 * lanes)
    for (int k = 0; k < lanes; ++k) x[k] = fold(x[k], k1k2, load(p + 16 * k));
  for (int k = 1; k < lanes; ++k) x[0] = fold(x[0], k3k4, x[k]);
  for (; p < end; p = p + 16) x[0] = fold(x[0], k3k4, load(p));
  // 128 bits to 64, then 96 to 64.
  __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(x[0], k3k4, 0x10), _mm_srli_si128(x[0], 8));
  r = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(r, low32), k5, 0x00), _mm_srli_si128(r, 4));
  // Barrett reduction to 32 bits.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(r, low32), poly_mu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly_mu, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(r, t), 1));
}

// Whether this machine folds with carry-less multiplication: asked at each
// call (a few instructions), so that no state is kept.
bool has_folding() { return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx"); }

#endif

}  // namespace

std::uint32_t crc32_update_bytewise(std::uint32_t crc, const void* data, std::size_t size) {
  return ~shift_bytes(~crc, static_cast<const unsigned char*>(data), size);
}

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::uint32_t reg = ~crc;
#ifdef KELVARN_CRC32_FOLDING
  if (size >= 128 && has_folding()) {
    const std::size_t blocks = size & ~static_cast<std::size_t>(15);
    reg = fold_blocks(reg, p, blocks);
    p = p + blocks;
    size = size - blocks;
  }
#endif
  return ~shift_bytes(reg, p, size);
}
