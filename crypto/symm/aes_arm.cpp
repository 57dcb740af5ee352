// AES on the ARMv8 AES instructions. Only these functions are compiled for
// them, so the library still runs on a CPU without them. Blocks go eight at
// a time wherever they do not chain, so the rounds of different blocks
// overlap.
#include "crypto/symm/aes_hw.h"

#if defined(OV_CPU_CRYPTO_ARM)

#include <arm_neon.h>

#include "crypto/symm/aes_schedule.h"
#include "ovcommon/runtime/mem.h"

// The crypto extension holds AES, SHA1 and SHA2; the CPU is asked for each.
#if defined(__clang__)
#define OV_AES_TARGET __attribute__((target("crypto")))
#else
#define OV_AES_TARGET __attribute__((target("+crypto")))
#endif

namespace ov {

namespace {

// A big-endian schedule word to its four key bytes in order.
OV_AES_TARGET inline uint8x16_t LoadKey(const u32* words) {
  return vrev32q_u8(vreinterpretq_u8_u32(vld1q_u32(words)));
}

// The schedule in the instructions' byte order, wiped when the call ends.
struct RoundKeys {
  uint8x16_t k[15];
  u32 rounds;
  OV_AES_TARGET explicit RoundKeys(const AesKey& ks) : rounds(ks.rounds) {
    for (u32 r = 0; r <= rounds; r++) k[r] = LoadKey(ks.rk + 4 * r);
  }
  ~RoundKeys() { OvMemZero(k, sizeof k); }
  RoundKeys(const RoundKeys&) = delete;
  RoundKeys& operator=(const RoundKeys&) = delete;
};

// The S-box on each byte. With the word in every column ShiftRows moves
// nothing, and a zero round key leaves SubBytes alone.
OV_AES_TARGET u32 SubWord(u32 w) {
  const uint8x16_t v = vaeseq_u8(vreinterpretq_u8_u32(vdupq_n_u32(w)), vdupq_n_u8(0));
  return vgetq_lane_u32(vreinterpretq_u32_u8(v), 0);
}

// AESE is AddRoundKey, SubBytes and ShiftRows; AESMC the MixColumns.
template <int N>
OV_AES_TARGET inline void Encrypt(const RoundKeys& rk, uint8x16_t* b) {
  for (u32 r = 0; r + 1 < rk.rounds; r++) {
    const uint8x16_t k = rk.k[r];
    for (int i = 0; i < N; i++) b[i] = vaesmcq_u8(vaeseq_u8(b[i], k));
  }
  for (int i = 0; i < N; i++) b[i] = veorq_u8(vaeseq_u8(b[i], rk.k[rk.rounds - 1]), rk.k[rk.rounds]);
}

// With the equivalent inverse cipher's schedule.
template <int N>
OV_AES_TARGET inline void Decrypt(const RoundKeys& rk, uint8x16_t* b) {
  for (u32 r = 0; r + 1 < rk.rounds; r++) {
    const uint8x16_t k = rk.k[r];
    for (int i = 0; i < N; i++) b[i] = vaesimcq_u8(vaesdq_u8(b[i], k));
  }
  for (int i = 0; i < N; i++) b[i] = veorq_u8(vaesdq_u8(b[i], rk.k[rk.rounds - 1]), rk.k[rk.rounds]);
}

template <bool kDecrypt>
OV_AES_TARGET void Ecb(const AesKey& ks, const u8* in, u64 blocks, u8* out) {
  const RoundKeys rk(ks);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
    uint8x16_t b[8];
    for (int i = 0; i < 8; i++) b[i] = vld1q_u8(in + 16 * i);
    if constexpr (kDecrypt) {
      Decrypt<8>(rk, b);
    } else {
      Encrypt<8>(rk, b);
    }
    for (int i = 0; i < 8; i++) vst1q_u8(out + 16 * i, b[i]);
  }
  for (; blocks != 0; blocks--, in += 16, out += 16) {
    uint8x16_t b = vld1q_u8(in);
    if constexpr (kDecrypt) {
      Decrypt<1>(rk, &b);
    } else {
      Encrypt<1>(rk, &b);
    }
    vst1q_u8(out, b);
  }
}

}  // namespace

OV_AES_TARGET void AesCpuExpandKey(const u8* key, u32 rounds, AesKey* ks) {
  AesExpandWords<SubWord>(key, rounds, ks);
}

OV_AES_TARGET void AesCpuInvertKey(AesKey* ks) {
  const u32 rounds = ks->rounds;
  uint8x16_t k[15];
  for (u32 r = 0; r <= rounds; r++) k[r] = LoadKey(ks->rk + 4 * r);
  for (u32 r = 0; r <= rounds; r++) {
    uint8x16_t v = k[rounds - r];
    if (r != 0 && r != rounds) v = vaesimcq_u8(v);
    vst1q_u32(ks->rk + 4 * r, vreinterpretq_u32_u8(vrev32q_u8(v)));
  }
  OvMemZero(k, sizeof k);
}

OV_AES_TARGET void AesCpuEcbEncrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out) {
  Ecb<false>(ks, in, blocks, out);
}

OV_AES_TARGET void AesCpuEcbDecrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out) {
  Ecb<true>(ks, in, blocks, out);
}

OV_AES_TARGET void AesCpuCbcEncrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out, u8* chain) {
  const RoundKeys rk(ks);
  uint8x16_t c = vld1q_u8(chain);
  for (; blocks != 0; blocks--, in += 16, out += 16) {
    c = veorq_u8(c, vld1q_u8(in));
    Encrypt<1>(rk, &c);
    vst1q_u8(out, c);
  }
  vst1q_u8(chain, c);
}

// Eight ciphertext blocks are read before any plaintext is written, so the
// output may be the input.
OV_AES_TARGET void AesCpuCbcDecrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out, u8* chain) {
  const RoundKeys rk(ks);
  uint8x16_t prev = vld1q_u8(chain);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
    uint8x16_t c[8], b[8];
    for (int i = 0; i < 8; i++) b[i] = c[i] = vld1q_u8(in + 16 * i);
    Decrypt<8>(rk, b);
    vst1q_u8(out, veorq_u8(b[0], prev));
    for (int i = 1; i < 8; i++) vst1q_u8(out + 16 * i, veorq_u8(b[i], c[i - 1]));
    prev = c[7];
  }
  for (; blocks != 0; blocks--, in += 16, out += 16) {
    const uint8x16_t c = vld1q_u8(in);
    uint8x16_t b = c;
    Decrypt<1>(rk, &b);
    vst1q_u8(out, veorq_u8(b, prev));
    prev = c;
  }
  vst1q_u8(chain, prev);
}

OV_AES_TARGET void AesCpuCbcMac(const AesKey& ks, const u8* in, u64 blocks, u8* mac) {
  const RoundKeys rk(ks);
  uint8x16_t c = vld1q_u8(mac);
  for (; blocks != 0; blocks--, in += 16) {
    c = veorq_u8(c, vld1q_u8(in));
    Encrypt<1>(rk, &c);
  }
  vst1q_u8(mac, c);
}

}  // namespace ov

#endif
