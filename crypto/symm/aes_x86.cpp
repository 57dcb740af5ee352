// AES on AES-NI. Only these functions are compiled for it, so the library
// still runs on a CPU without it. Blocks go eight at a time wherever they
// do not chain, so the rounds of different blocks overlap.
#include "crypto/symm/aes_hw.h"

#if defined(OV_CPU_CRYPTO_X86)

#include <immintrin.h>

#include "crypto/symm/aes_schedule.h"
#include "ovcommon/runtime/mem.h"

#define OV_AES_TARGET __attribute__((target("aes,sse4.1,ssse3")))

namespace ov {

namespace {

// Each big-endian schedule word to its four key bytes in order.
OV_AES_TARGET inline __m128i WordSwap() {
  return _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
}

// The schedule in the instructions' byte order, wiped when the call ends.
struct RoundKeys {
  __m128i k[15];
  u32 rounds;
  OV_AES_TARGET explicit RoundKeys(const AesKey& ks) : rounds(ks.rounds) {
    const __m128i swap = WordSwap();
    for (u32 r = 0; r <= rounds; r++) {
      k[r] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ks.rk + 4 * r)), swap);
    }
  }
  ~RoundKeys() { OvMemZero(k, sizeof k); }
  RoundKeys(const RoundKeys&) = delete;
  RoundKeys& operator=(const RoundKeys&) = delete;
};

OV_AES_TARGET inline __m128i Load(const u8* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
OV_AES_TARGET inline void Store(u8* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The S-box on each byte: lane 0 of the assist is SubWord of lane 1.
OV_AES_TARGET u32 SubWord(u32 w) {
  const __m128i v = _mm_aeskeygenassist_si128(_mm_set1_epi32(static_cast<int>(w)), 0);
  return static_cast<u32>(_mm_cvtsi128_si32(v));
}

// Each word of |a| XOR the words before it in |a|.
OV_AES_TARGET inline __m128i PrefixXor(__m128i a) {
  a = _mm_xor_si128(a, _mm_slli_si128(a, 4));
  return _mm_xor_si128(a, _mm_slli_si128(a, 8));
}

// The next round key: the words of |from| (the key length back) chained, each
// XOR RotWord(SubWord()) of the last word of |last| (the round key just
// before) and the round constant.
template <int kRcon>
OV_AES_TARGET inline __m128i NextKey(__m128i from, __m128i last) {
  return _mm_xor_si128(PrefixXor(from), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(last, kRcon), 0xff));
}

// The second round key of each AES-256 pair takes SubWord() alone.
OV_AES_TARGET inline __m128i NextOddKey(__m128i from, __m128i last) {
  return _mm_xor_si128(PrefixXor(from), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(last, 0), 0xaa));
}

template <int N>
OV_AES_TARGET inline void Encrypt(const RoundKeys& rk, __m128i* b) {
  for (int i = 0; i < N; i++) b[i] = _mm_xor_si128(b[i], rk.k[0]);
  for (u32 r = 1; r < rk.rounds; r++) {
    const __m128i k = rk.k[r];
    for (int i = 0; i < N; i++) b[i] = _mm_aesenc_si128(b[i], k);
  }
  for (int i = 0; i < N; i++) b[i] = _mm_aesenclast_si128(b[i], rk.k[rk.rounds]);
}

template <int N>
OV_AES_TARGET inline void Decrypt(const RoundKeys& rk, __m128i* b) {
  for (int i = 0; i < N; i++) b[i] = _mm_xor_si128(b[i], rk.k[0]);
  for (u32 r = 1; r < rk.rounds; r++) {
    const __m128i k = rk.k[r];
    for (int i = 0; i < N; i++) b[i] = _mm_aesdec_si128(b[i], k);
  }
  for (int i = 0; i < N; i++) b[i] = _mm_aesdeclast_si128(b[i], rk.k[rk.rounds]);
}

template <bool kDecrypt>
OV_AES_TARGET void Ecb(const AesKey& ks, const u8* in, u64 blocks, u8* out) {
  const RoundKeys rk(ks);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
    __m128i b[8];
    for (int i = 0; i < 8; i++) b[i] = Load(in + 16 * i);
    if constexpr (kDecrypt) {
      Decrypt<8>(rk, b);
    } else {
      Encrypt<8>(rk, b);
    }
    for (int i = 0; i < 8; i++) Store(out + 16 * i, b[i]);
  }
  for (; blocks != 0; blocks--, in += 16, out += 16) {
    __m128i b = Load(in);
    if constexpr (kDecrypt) {
      Decrypt<1>(rk, &b);
    } else {
      Encrypt<1>(rk, &b);
    }
    Store(out, b);
  }
}

}  // namespace

OV_AES_TARGET void AesCpuExpandKey(const u8* key, u32 rounds, AesKey* ks) {
  if (rounds == 12) {
    AesExpandWords<SubWord>(key, rounds, ks);
    return;
  }
  __m128i k[15];
  k[0] = Load(key);
  if (rounds == 10) {
    k[1] = NextKey<0x01>(k[0], k[0]);
    k[2] = NextKey<0x02>(k[1], k[1]);
    k[3] = NextKey<0x04>(k[2], k[2]);
    k[4] = NextKey<0x08>(k[3], k[3]);
    k[5] = NextKey<0x10>(k[4], k[4]);
    k[6] = NextKey<0x20>(k[5], k[5]);
    k[7] = NextKey<0x40>(k[6], k[6]);
    k[8] = NextKey<0x80>(k[7], k[7]);
    k[9] = NextKey<0x1b>(k[8], k[8]);
    k[10] = NextKey<0x36>(k[9], k[9]);
  } else {
    k[1] = Load(key + 16);
    k[2] = NextKey<0x01>(k[0], k[1]);
    k[3] = NextOddKey(k[1], k[2]);
    k[4] = NextKey<0x02>(k[2], k[3]);
    k[5] = NextOddKey(k[3], k[4]);
    k[6] = NextKey<0x04>(k[4], k[5]);
    k[7] = NextOddKey(k[5], k[6]);
    k[8] = NextKey<0x08>(k[6], k[7]);
    k[9] = NextOddKey(k[7], k[8]);
    k[10] = NextKey<0x10>(k[8], k[9]);
    k[11] = NextOddKey(k[9], k[10]);
    k[12] = NextKey<0x20>(k[10], k[11]);
    k[13] = NextOddKey(k[11], k[12]);
    k[14] = NextKey<0x40>(k[12], k[13]);
  }
  const __m128i swap = WordSwap();
  for (u32 r = 0; r <= rounds; r++) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ks->rk + 4 * r), _mm_shuffle_epi8(k[r], swap));
  }
  for (u32 i = 4 * (rounds + 1); i < 60; i++) ks->rk[i] = 0;
  ks->rounds = rounds;
  OvMemZero(k, sizeof k);
}

OV_AES_TARGET void AesCpuInvertKey(AesKey* ks) {
  const u32 rounds = ks->rounds;
  const __m128i swap = WordSwap();
  __m128i k[15];
  for (u32 r = 0; r <= rounds; r++) {
    k[r] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ks->rk + 4 * r)), swap);
  }
  for (u32 r = 0; r <= rounds; r++) {
    __m128i v = k[rounds - r];
    if (r != 0 && r != rounds) v = _mm_aesimc_si128(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ks->rk + 4 * r), _mm_shuffle_epi8(v, swap));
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
  __m128i c = Load(chain);
  for (; blocks != 0; blocks--, in += 16, out += 16) {
    c = _mm_xor_si128(c, Load(in));
    Encrypt<1>(rk, &c);
    Store(out, c);
  }
  Store(chain, c);
}

// Eight ciphertext blocks are read before any plaintext is written, so the
// output may be the input.
OV_AES_TARGET void AesCpuCbcDecrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out, u8* chain) {
  const RoundKeys rk(ks);
  __m128i prev = Load(chain);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
    __m128i c[8], b[8];
    for (int i = 0; i < 8; i++) b[i] = c[i] = Load(in + 16 * i);
    Decrypt<8>(rk, b);
    Store(out, _mm_xor_si128(b[0], prev));
    for (int i = 1; i < 8; i++) Store(out + 16 * i, _mm_xor_si128(b[i], c[i - 1]));
    prev = c[7];
  }
  for (; blocks != 0; blocks--, in += 16, out += 16) {
    const __m128i c = Load(in);
    __m128i b = c;
    Decrypt<1>(rk, &b);
    Store(out, _mm_xor_si128(b, prev));
    prev = c;
  }
  Store(chain, prev);
}

OV_AES_TARGET void AesCpuCbcMac(const AesKey& ks, const u8* in, u64 blocks, u8* mac) {
  const RoundKeys rk(ks);
  __m128i c = Load(mac);
  for (; blocks != 0; blocks--, in += 16) {
    c = _mm_xor_si128(c, Load(in));
    Encrypt<1>(rk, &c);
  }
  Store(mac, c);
}

}  // namespace ov

#endif
