// SHA-1 and SHA-256 on the x86 SHA extensions. Only these functions are
// compiled for the extensions, so the library still runs without them.
#include "crypto/sha_hw.h"

#if defined(OV_CPU_CRYPTO_X86)

#include <immintrin.h>

#define OV_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace ov {

namespace {

// Four SHA-1 rounds of function |F| on message group g (w[g % 4]), with the
// schedule of the groups ahead: w[n] = msg2(msg1(w[n-4], w[n-3]) ^ w[n-2],
// w[n-1]) is built over the three groups before n.
#define OV_SHA1_GROUP(F, g)                                               \
  do {                                                                    \
    __m128i& cur = w[(g) & 3];                                            \
    e = (g) == 0 ? _mm_add_epi32(e, cur) : _mm_sha1nexte_epu32(prev, cur); \
    prev = abcd;                                                          \
    if ((g) >= 3 && (g) <= 18) w[((g) + 1) & 3] = _mm_sha1msg2_epu32(w[((g) + 1) & 3], cur); \
    abcd = _mm_sha1rnds4_epu32(abcd, e, F);                               \
    if ((g) >= 1 && (g) <= 16) w[((g) + 3) & 3] = _mm_sha1msg1_epu32(w[((g) + 3) & 3], cur); \
    if ((g) >= 2 && (g) <= 17) w[((g) + 2) & 3] = _mm_xor_si128(w[((g) + 2) & 3], cur); \
  } while (0)

}  // namespace

OV_SHA_TARGET void Sha1CpuBlocks(u32* pu4State, const u8* p, u64 u8Blocks) {
  // Words in reverse lane order: lane 3 holds the first.
  const __m128i kReverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pu4State)), 0x1b);
  __m128i e = _mm_set_epi32(static_cast<int>(pu4State[4]), 0, 0, 0);
  for (; u8Blocks != 0; u8Blocks--, p += 64) {
    const __m128i abcdSaved = abcd, eSaved = e;
    __m128i w[4], prev = abcd;
    for (int i = 0; i < 4; i++) {
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), kReverse);
    }
#pragma GCC unroll 5
    for (int g = 0; g < 5; g++) OV_SHA1_GROUP(0, g);
#pragma GCC unroll 5
    for (int g = 5; g < 10; g++) OV_SHA1_GROUP(1, g);
#pragma GCC unroll 5
    for (int g = 10; g < 15; g++) OV_SHA1_GROUP(2, g);
#pragma GCC unroll 5
    for (int g = 15; g < 20; g++) OV_SHA1_GROUP(3, g);
    e = _mm_sha1nexte_epu32(prev, eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pu4State), _mm_shuffle_epi32(abcd, 0x1b));
  pu4State[4] = static_cast<u32>(_mm_extract_epi32(e, 3));
}

OV_SHA_TARGET void Sha256CpuBlocks(u32* pu4State, const u8* p, u64 u8Blocks) {
  const __m128i kSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  // The instructions keep the words as ABEF and CDGH.
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pu4State));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pu4State + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
  for (; u8Blocks != 0; u8Blocks--, p += 64) {
    const __m128i abefSaved = abef, cdghSaved = cdgh;
    __m128i w[4];
    for (int i = 0; i < 4; i++) {
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), kSwap);
    }
    // Group g takes w[g % 4]; the schedule builds w[n] from the four groups
    // before it: msg2(msg1(w[n-4], w[n-3]) + alignr(w[n-1], w[n-2]), w[n-1]).
#pragma GCC unroll 16
    for (int g = 0; g < 16; g++) {
      __m128i& cur = w[g & 3];
      __m128i msg = _mm_add_epi32(cur, _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * g)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
      if (g >= 3 && g <= 14) {
        __m128i& next = w[(g + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(cur, w[(g + 3) & 3], 4));
        next = _mm_sha256msg2_epu32(next, cur);
      }
      msg = _mm_shuffle_epi32(msg, 0x0e);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
      if (g >= 1 && g <= 12) w[(g + 3) & 3] = _mm_sha256msg1_epu32(w[(g + 3) & 3], cur);
    }
    abef = _mm_add_epi32(abef, abefSaved);
    cdgh = _mm_add_epi32(cdgh, cdghSaved);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pu4State), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pu4State + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace ov

#endif
