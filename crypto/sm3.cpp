// SM3 (GB/T 32905).
#include <openssl/crypto.h>

#include <cstring>

#include "crypto/digest_common.h"
#include "ovcommon/crypto/digest_core.h"

using namespace ov;

namespace {

constexpr u32 kInit[8] = {0x7380166f, 0x4914b2b9, 0x172442d7, 0xda8a0600,
                          0xa96f30bc, 0x163138aa, 0xe38dee4d, 0xb0fb0e4e};

// T_j rotated left by j (mod 32), one per round.
constexpr auto kT = [] {
  // The array sits in a struct because a lambda cannot return a plain array. Example: entry 33 is
  // 0x7a879d8a rotated by 33 % 32 = 1, which is 0xf50f3b14.
  struct {
    u32 v[64];
  } t{};
  for (int j = 0; j < 64; j++) t.v[j] = Rotl32(j < 16 ? 0x79cc4519u : 0x7a879d8au, j % 32);
  return t;
}();

// P0 mixes the new h of a round; P1 is used in the message expansion.
inline u32 P0(u32 x) { return x ^ Rotl32(x, 9) ^ Rotl32(x, 17); }
inline u32 P1(u32 x) { return x ^ Rotl32(x, 15) ^ Rotl32(x, 23); }

// x is the newest input of each function: the terms without it go first.
#define SM3_FF0(x, y, z) ((x) ^ ((y) ^ (z)))
// Bitwise majority: a result bit is 1 when at least two of the three inputs have it set.
#define SM3_FF1(x, y, z) (((x) & ((y) | (z))) | ((y) & (z)))
#define SM3_GG0(x, y, z) ((x) ^ ((y) ^ (z)))
// Bitwise choice without a branch: where x is 1, z ^ (y ^ z) gives y; where x is 0, z remains.
#define SM3_GG1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))

// The 68-word expansion runs in a 16-word ring: W[i] replaces W[i - 16].
#define SM3_EXPAND(i)                                                                      \
  (w[(i) & 15] = P1(w[(i) & 15] ^ w[((i) + 7) & 15] ^ Rotl32(w[((i) + 13) & 15], 15)) ^ \
                 Rotl32(w[((i) + 3) & 15], 7) ^ w[((i) + 10) & 15])

// Round j on the variables in rotated order: only b, d, f and h are
// written, so nothing is moved between rounds. W'[j] = W[j] ^ W[j + 4].
#define SM3_ROUND(ff, gg, j, a, b, c, d, e, f, g, h)                          \
  do {                                                                       \
    if ((j) >= 12) SM3_EXPAND((j) + 4);                                      \
    const u32 a12 = Rotl32((a), 12);                                         \
    const u32 ss1 = Rotl32(a12 + ((e) + kT.v[(j)]), 7);                      \
    const u32 tt1 = ff((a), (b), (c)) + ((ss1 ^ a12) + ((d) + (w[(j) & 15] ^ w[((j) + 4) & 15]))); \
    const u32 tt2 = gg((e), (f), (g)) + (ss1 + ((h) + w[(j) & 15]));         \
    (b) = Rotl32((b), 9);                                                    \
    (d) = tt1;                                                               \
    (f) = Rotl32((f), 19);                                                   \
    (h) = P0(tt2);                                                           \
  } while (0)
// Shifts the variable names by one place per round instead of moving values. After four rounds the
// names are back where they started, so groups can follow one another directly.
#define SM3_4(ff, gg, j)                                \
  SM3_ROUND(ff, gg, (j) + 0, a, b, c, d, e, f, g, h);   \
  SM3_ROUND(ff, gg, (j) + 1, d, a, b, c, h, e, f, g);   \
  SM3_ROUND(ff, gg, (j) + 2, c, d, a, b, g, h, e, f);   \
  SM3_ROUND(ff, gg, (j) + 3, b, c, d, a, f, g, h, e)

inline void Sm3CompressOne(u32* st, const u8* p) {
  u32 w[16];
  for (int i = 0; i < 16; i++) w[i] = LoadBe32(p + 4 * i);
  u32 a = st[0], b = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];

  SM3_4(SM3_FF0, SM3_GG0, 0);
  SM3_4(SM3_FF0, SM3_GG0, 4);
  SM3_4(SM3_FF0, SM3_GG0, 8);
  // Expansion starts in this group. Round 12 needs W[16] for W'[12] and stores it in slot 0, whose
  // W[0] was last read in round 0. Rounds 12 to 63 thus produce W[16] to W[67], each just before
  // its first use.
  SM3_4(SM3_FF0, SM3_GG0, 12);
  // The Boolean functions change at round 16, the same place where kT changes its constant; the
  // two must stay in step.
  SM3_4(SM3_FF1, SM3_GG1, 16);
  SM3_4(SM3_FF1, SM3_GG1, 20);
  SM3_4(SM3_FF1, SM3_GG1, 24);
  SM3_4(SM3_FF1, SM3_GG1, 28);
  SM3_4(SM3_FF1, SM3_GG1, 32);
  SM3_4(SM3_FF1, SM3_GG1, 36);
  SM3_4(SM3_FF1, SM3_GG1, 40);
  SM3_4(SM3_FF1, SM3_GG1, 44);
  SM3_4(SM3_FF1, SM3_GG1, 48);
  SM3_4(SM3_FF1, SM3_GG1, 52);
  SM3_4(SM3_FF1, SM3_GG1, 56);
  SM3_4(SM3_FF1, SM3_GG1, 60);

  // Sixteen groups of four leave the names in their original order, so a to h line up with st[0]
  // to st[7]. The XOR with the old state chains the blocks.
  st[0] ^= a;
  st[1] ^= b;
  st[2] ^= c;
  st[3] ^= d;
  st[4] ^= e;
  st[5] ^= f;
  st[6] ^= g;
  st[7] ^= h;
}

}  // namespace

OvBool Sm3Init(Sm3Context* pCtx) {
  memset(pCtx, 0, sizeof(*pCtx));
  memcpy(pCtx->au4State, kInit, sizeof(kInit));
  return 1;
}

// Works on the state alone: neither the buffer nor u4Blocks changes. Sm3Update therefore counts
// the blocks itself, and blocks fed directly through here or Sm3Transform are missing from the
// length that Sm3Final writes.
void Sm3Compress(Sm3Context* pCtx, const void* pvData, u64 u8Blocks) {
  const u8* p = static_cast<const u8*>(pvData);
  for (; u8Blocks != 0; u8Blocks--, p += 64) Sm3CompressOne(pCtx->au4State, p);
}

void Sm3Transform(Sm3Context* pCtx, const void* pvBlock) { Sm3Compress(pCtx, pvBlock, 1); }

OvBool Sm3Update(Sm3Context* pCtx, const void* pvData, u64 u8Len) {
  // Returns before the pointer is used, so null is fine for an empty input.
  if (u8Len == 0) return 1;
  FeedBlocks(pCtx->abBuffer, pCtx->u4Buffered, 64, static_cast<const u8*>(pvData), u8Len,
             [pCtx](const u8* p, u64 n) {
               Sm3Compress(pCtx, p, n);
               pCtx->u4Blocks += static_cast<u32>(n);
             });
  return 1;
}

OvBool Sm3Final(Sm3Context* pCtx, u8* pbDigest) {
  // The length is taken before padding alters the buffer. Example: 100 bytes are 1 block and 36
  // buffered, so 64 + 36 = 100 and the length field gets 800 bits. The local compress does not
  // count blocks, which keeps padding out of the total.
  const u64 bytes = 64 * static_cast<u64>(pCtx->u4Blocks) + pCtx->u4Buffered;
  auto compress = [pCtx](const u8* p, u64 n) { Sm3Compress(pCtx, p, n); };
  u8* pbLen = PadLastBlock<64, 8>(pCtx->abBuffer, pCtx->u4Buffered, compress);
  StoreBe64(pbLen, bytes << 3);
  compress(pCtx->abBuffer, 1);
  pCtx->u4Buffered = 0;
  // Clears the buffered input but leaves the state words and u4Blocks, so callers hashing secrets
  // wipe the context themselves, and reuse needs Sm3Init.
  OPENSSL_cleanse(pCtx->abBuffer, sizeof(pCtx->abBuffer));
  StoreWords32<true>(pbDigest, pCtx->au4State, 8);
  return 1;
}

// Call this on a 64-byte boundary: buffered bytes are not exported, and the closing Sm3Init
// discards them.
void Sm3ExportState(Sm3Context* pCtx, u8* pbState, u64* pu8Count) {
  StoreWords32<true>(pbState, pCtx->au4State, 8);
  if (pu8Count != nullptr) *pu8Count = static_cast<u32>(64 * pCtx->u4Blocks);
  Sm3Init(pCtx);
}

// Resumes from an exported state with an empty buffer. u8Count is in bytes, so 128 becomes 2
// blocks; a remainder below 64 is dropped.
void Sm3ImportState(Sm3Context* pCtx, const u8* pbState, u64 u8Count) {
  memset(pCtx->abBuffer, 0, sizeof(pCtx->abBuffer));
  pCtx->u4Buffered = 0;
  pCtx->u4Blocks = static_cast<u32>(u8Count / 64);
  LoadWords32<true>(pCtx->au4State, pbState, 8);
}
