// SHA-1 and SHA-256 on the ARMv8 SHA1 and SHA2 instructions. Only these
// functions are compiled for them, so the library still runs without them.
#include "crypto/sha_hw.h"

#if defined(OV_CPU_CRYPTO_ARM)

#include <arm_neon.h>

// The crypto extension holds AES, SHA1 and SHA2; the CPU is asked for each.
#if defined(__clang__)
#define OV_SHA_TARGET __attribute__((target("crypto")))
#else
#define OV_SHA_TARGET __attribute__((target("+crypto")))
#endif

namespace ov {

namespace {

// Four SHA-1 rounds of |op| (choose, parity, majority) on message group g,
// and w[g + 4] = su1(su0(w[g], w[g+1], w[g+2]), w[g+3]) while one is needed.
#define OV_SHA1_GROUP(op, k, g)                                                   \
  do {                                                                            \
    const u32 eNext = vsha1h_u32(vgetq_lane_u32(abcd, 0));                        \
    abcd = op(abcd, e, vaddq_u32(w[(g) & 3], k));                                 \
    e = eNext;                                                                    \
    if ((g) < 16) {                                                               \
      w[(g) & 3] = vsha1su1q_u32(vsha1su0q_u32(w[(g) & 3], w[((g) + 1) & 3], w[((g) + 2) & 3]), \
                                 w[((g) + 3) & 3]);                               \
    }                                                                             \
  } while (0)

}  // namespace

OV_SHA_TARGET void Sha1CpuBlocks(u32* pu4State, const u8* p, u64 u8Blocks) {
  const uint32x4_t k0 = vdupq_n_u32(0x5a827999), k1 = vdupq_n_u32(0x6ed9eba1);
  const uint32x4_t k2 = vdupq_n_u32(0x8f1bbcdc), k3 = vdupq_n_u32(0xca62c1d6);
  uint32x4_t abcd = vld1q_u32(pu4State);
  u32 e = pu4State[4];
  for (; u8Blocks != 0; u8Blocks--, p += 64) {
    const uint32x4_t abcdSaved = abcd;
    const u32 eSaved = e;
    uint32x4_t w[4];
    for (int i = 0; i < 4; i++) w[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p + 16 * i)));
#pragma GCC unroll 5
    for (int g = 0; g < 5; g++) OV_SHA1_GROUP(vsha1cq_u32, k0, g);
#pragma GCC unroll 5
    for (int g = 5; g < 10; g++) OV_SHA1_GROUP(vsha1pq_u32, k1, g);
#pragma GCC unroll 5
    for (int g = 10; g < 15; g++) OV_SHA1_GROUP(vsha1mq_u32, k2, g);
#pragma GCC unroll 5
    for (int g = 15; g < 20; g++) OV_SHA1_GROUP(vsha1pq_u32, k3, g);
    abcd = vaddq_u32(abcd, abcdSaved);
    e += eSaved;
  }
  vst1q_u32(pu4State, abcd);
  pu4State[4] = e;
}

OV_SHA_TARGET void Sha256CpuBlocks(u32* pu4State, const u8* p, u64 u8Blocks) {
  uint32x4_t abcd = vld1q_u32(pu4State), efgh = vld1q_u32(pu4State + 4);
  for (; u8Blocks != 0; u8Blocks--, p += 64) {
    const uint32x4_t abcdSaved = abcd, efghSaved = efgh;
    uint32x4_t w[4];
    for (int i = 0; i < 4; i++) w[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p + 16 * i)));
    // Group g takes w[g % 4] and, while one is needed, replaces it with
    // w[g + 4] = su1(su0(w[g], w[g+1]), w[g+2], w[g+3]).
#pragma GCC unroll 16
    for (int g = 0; g < 16; g++) {
      const uint32x4_t msg = vaddq_u32(w[g & 3], vld1q_u32(kSha256K + 4 * g));
      const uint32x4_t before = abcd;
      abcd = vsha256hq_u32(abcd, efgh, msg);
      efgh = vsha256h2q_u32(efgh, before, msg);
      if (g < 12) {
        w[g & 3] = vsha256su1q_u32(vsha256su0q_u32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3],
                                   w[(g + 3) & 3]);
      }
    }
    abcd = vaddq_u32(abcd, abcdSaved);
    efgh = vaddq_u32(efgh, efghSaved);
  }
  vst1q_u32(pu4State, abcd);
  vst1q_u32(pu4State + 4, efgh);
}

}  // namespace ov

#endif
