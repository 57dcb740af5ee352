// SHA-512, SHA-384, SHA-512/224 and SHA-512/256 (FIPS 180-4).
#include <cstring>

#include "crypto/digest_common.h"
#include "ovcommon/crypto/digest_core.h"

using namespace ov;

namespace {

// Hashes a message in 128-byte blocks into eight 64-bit chaining words. The four variants share
// one context and one compression function, and differ in their starting words and in the digest
// length kept in the context. An Init call comes first, then Update as often as needed, then
// Final, which pads, adds the bit length and cuts the words to that digest length. Export and
// import move the chaining words and the byte count in and out of a context between blocks.
constexpr u64 kK[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// Each variant has its own starting words, so SHA-512/256 of a message is not the first half of
// its SHA-512.
constexpr u64 kInit512[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                             0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                             0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
constexpr u64 kInit384[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                             0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                             0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
constexpr u64 kInit512_224[8] = {0x8c3d37c819544da2, 0x73e1996689dcd4d6, 0x1dfab7ae32ff9c82,
                                 0x679dd514582f9fcf, 0x0f6d2b697bd44da8, 0x77e36f7304c48942,
                                 0x3f9d85a86a1d36c8, 0x1112e6ad91d692a1};
constexpr u64 kInit512_256[8] = {0x22312194fc2bf72c, 0x9f555fa3c84c64c2, 0x2393b86b6f53b151,
                                 0x963877195940eabd, 0x96283ee2a88effe3, 0xbe5e1e2553863992,
                                 0x2b0199fc2c85b8aa, 0x0eb72ddc81c52ca2};

// The two big sigmas act on the working words a and e. The two small ones act on the message
// schedule, and their last term is a shift, not a rotation.
inline u64 BigSigma0(u64 x) { return Rotr64(x, 28) ^ Rotr64(x, 34) ^ Rotr64(x, 39); }
inline u64 BigSigma1(u64 x) { return Rotr64(x, 14) ^ Rotr64(x, 18) ^ Rotr64(x, 41); }
inline u64 SmallSigma0(u64 x) { return Rotr64(x, 1) ^ Rotr64(x, 8) ^ (x >> 7); }
inline u64 SmallSigma1(u64 x) { return Rotr64(x, 19) ^ Rotr64(x, 61) ^ (x >> 6); }

// Same round shape as SHA-256: rotated argument order, only d and h change,
// and a ^ b carried to the next round as its b ^ c.
#define SHA512_R(a, b, c, d, e, f, g, h, k, wi)                                   \
  do {                                                                            \
    const u64 t1 = (h) + BigSigma1(e) + ((g) ^ ((e) & ((f) ^ (g)))) + (k) + (wi); \
    const u64 ab = (a) ^ (b);                                                     \
    (d) += t1;                                                                    \
    (h) = t1 + BigSigma0(a) + ((b) ^ (ab & bc));                                  \
    bc = ab;                                                                      \
  } while (0)
// Eight rounds, each with the names turned one place: the round that wrote the new a into h is
// followed by one that takes h as its a. After eight rounds every name has its own role again, so
// calls can be chained with the same argument order.
#define SHA512_R8(i, K, W)                                  \
  SHA512_R(a, b, c, d, e, f, g, h, K[(i) + 0], W((i) + 0)); \
  SHA512_R(h, a, b, c, d, e, f, g, K[(i) + 1], W((i) + 1)); \
  SHA512_R(g, h, a, b, c, d, e, f, K[(i) + 2], W((i) + 2)); \
  SHA512_R(f, g, h, a, b, c, d, e, K[(i) + 3], W((i) + 3)); \
  SHA512_R(e, f, g, h, a, b, c, d, K[(i) + 4], W((i) + 4)); \
  SHA512_R(d, e, f, g, h, a, b, c, K[(i) + 5], W((i) + 5)); \
  SHA512_R(c, d, e, f, g, h, a, b, K[(i) + 6], W((i) + 6)); \
  SHA512_R(b, c, d, e, f, g, h, a, K[(i) + 7], W((i) + 7))
// SHA512_W0 reads the loaded words for rounds 0 to 15. SHA512_W overwrites the 16-word ring in
// place, so it must be evaluated exactly once per round and in order. With i = 0 in round 16, w[0]
// still holds W0 and becomes W0 + s1(W14) + W9 + s0(W1), which is W16.
#define SHA512_W0(i) w[(i)]
#define SHA512_W(i) \
  (w[(i) & 15] += SmallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + SmallSigma0(w[((i) + 1) & 15]))

// Reads 128 big-endian bytes at p and updates the eight words at st.
inline void Sha512Compress(u64* st, const u8* p) {
  u64 w[16];
  for (int i = 0; i < 16; i++) w[i] = LoadBe64(p + 8 * i);
  u64 a = st[0], b = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];
  // Seeds the value that SHA512_R expects from the round before. Majority is computed as b ^ ((a ^
  // b) & (b ^ c)), and round 0 has no predecessor to supply b ^ c.
  u64 bc = b ^ c;

  SHA512_R8(0, kK, SHA512_W0);
  SHA512_R8(8, kK, SHA512_W0);
  // Four passes of 16 rounds bring the total to 80. The key pointer moves while the index stays
  // within 0 to 15, which is enough because the schedule is a ring.
  for (const u64* k = kK + 16; k != kK + 80; k += 16) {
    SHA512_R8(0, k, SHA512_W);
    SHA512_R8(8, k, SHA512_W);
  }

  // Ten groups of eight rounds leave each name in its own place, so a belongs to st[0] again.
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
  st[4] += e;
  st[5] += f;
  st[6] += g;
  st[7] += h;
}

// The block buffer is left as it is.
void InitWith(Sha512Context* pCtx, const u64* pu8Init, u32 u4DigestLen) {
  // The length comes from the context's array, so each table must hold as many words as the state.
  memcpy(pCtx->au8State, pu8Init, sizeof(pCtx->au8State));
  pCtx->u8CountLo = 0;
  pCtx->u8CountHi = 0;
  pCtx->u4Buffered = 0;
  pCtx->u4DigestLen = u4DigestLen;
}

}  // namespace

OvBool Sha512Init(Sha512Context* pCtx) {
  InitWith(pCtx, kInit512, 64);
  return 1;
}

OvBool Sha384Init(Sha512Context* pCtx) {
  InitWith(pCtx, kInit384, 48);
  return 1;
}

OvBool Sha512_224Init(Sha512Context* pCtx) {
  InitWith(pCtx, kInit512_224, 28);
  return 1;
}

OvBool Sha512_256Init(Sha512Context* pCtx) {
  InitWith(pCtx, kInit512_256, 32);
  return 1;
}

// Takes a number of blocks, not bytes, and touches neither the bit count nor the buffer.
void Sha512Block(Sha512Context* pCtx, const void* pvData, u64 u8Blocks) {
  const u8* p = static_cast<const u8*>(pvData);
  for (; u8Blocks != 0; u8Blocks--, p += 128) Sha512Compress(pCtx->au8State, p);
}

// The block is not added to the message length, so a later Final encodes only what went through
// Update.
void Sha512Transform(Sha512Context* pCtx, const void* pvBlock) { Sha512Block(pCtx, pvBlock, 1); }

OvBool Sha512Update(Sha512Context* pCtx, const void* pvData, u64 u8Len) {
  // Returns before pvData is looked at, so it may be null when the length is zero.
  if (u8Len == 0) return 1;
  // The message length is a 128-bit count of bits. The low word takes u8Len * 8 and a wrapped sum
  // carries one into the high word; the three bits shifted out are added there as well. For u8Len
  // = 2^61 the low word gains 0 and the high word 1.
  const u64 lo = pCtx->u8CountLo + (u8Len << 3);
  if (lo < pCtx->u8CountLo) pCtx->u8CountHi++;
  pCtx->u8CountHi += u8Len >> 61;
  pCtx->u8CountLo = lo;
  FeedBlocks(pCtx->abBuffer, pCtx->u4Buffered, 128, static_cast<const u8*>(pvData), u8Len,
             [pCtx](const u8* p, u64 n) { Sha512Block(pCtx, p, n); });
  return 1;
}

OvBool Sha512Final(Sha512Context* pCtx, u8* pbDigest) {
  auto compress = [pCtx](const u8* p, u64 n) { Sha512Block(pCtx, p, n); };
  // The 0x80 byte and the 16-byte length need 17 bytes. With 111 bytes buffered they just fit in
  // the block; with 112 an extra block has to be compressed first, which is why the padding step
  // is given the compressor.
  u8* pbLen = PadLastBlock<128, 16>(pCtx->abBuffer, pCtx->u4Buffered, compress);
  // The high word goes first, as the length is one 128-bit big-endian number.
  StoreBe64(pbLen, pCtx->u8CountHi);
  StoreBe64(pbLen + 8, pCtx->u8CountLo);
  compress(pCtx->abBuffer, 1);
  // Tested only after the last block is compressed, so a null digest also ends the message and the
  // context needs a new Init.
  if (pbDigest == nullptr) return 0;

  const u32 len = pCtx->u4DigestLen;
  // Accepts just the lengths the four Init functions set; with another value nothing is written.
  if (len != 28 && len != 32 && len != 48 && len != 64) return 0;
  u8 abFull[64];
  for (int i = 0; i < 8; i++) StoreBe64(abFull + 8 * i, pCtx->au8State[i]);
  memcpy(pbDigest, abFull, len);  // 28: the last four bytes are the top half of H3
  return 1;
}

// Writes all 64 state bytes whatever the digest length, then restarts the context as the same
// variant. Bytes still waiting in the buffer are not part of the state, so the export is complete
// only at a multiple of 128 bytes.
void Sha512ExportState(Sha512Context* pCtx, u8* pbState, u64* pu8Count) {
  for (int i = 0; i < 8; i++) StoreBe64(pbState + 8 * i, pCtx->au8State[i]);
  if (pu8Count != nullptr) *pu8Count = pCtx->u8CountLo >> 3;
  // Must follow the reads above, since Init overwrites both words and count. Lengths other than
  // 48, 32 and 28 restart as SHA-512.
  switch (pCtx->u4DigestLen) {
    case 48:
      Sha384Init(pCtx);
      break;
    case 32:
      Sha512_256Init(pCtx);
      break;
    case 28:
      Sha512_224Init(pCtx);
      break;
    default:
      Sha512Init(pCtx);
      break;
  }
}

// Does not set the digest length: the context must already have been initialised as the variant
// the state came from.
void Sha512ImportState(Sha512Context* pCtx, const u8* pbState, u64 u8Count) {
  pCtx->u4Buffered = 0;
  memset(pCtx->abBuffer, 0, sizeof(pCtx->abBuffer));
  // Turns bytes into the 128-bit bit count; the top three bits of u8Count land in the high word.
  pCtx->u8CountLo = u8Count << 3;
  pCtx->u8CountHi = u8Count >> 61;
  for (int i = 0; i < 8; i++) pCtx->au8State[i] = LoadBe64(pbState + 8 * i);
}
