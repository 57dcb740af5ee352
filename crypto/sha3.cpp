// SHA-3 (FIPS 202) and Keccak as submitted, over Keccak-f[1600].
#include <cstring>

#include "crypto/digest_common.h"
#include "ovcommon/crypto/digest_core.h"

using namespace ov;

namespace {

// Implements the Keccak sponge on a state of 25 64-bit lanes. Input is XORed into the first rate
// bytes and permuted block by block, and output is read from the same lanes. Sha3Init derives the
// rate from the digest length and stores the padding byte, which is all that separates SHA-3 from
// the earlier Keccak. Update buffers and absorbs, then Final pads the last block, absorbs it and
// squeezes the digest. The lane-level functions near the middle expose the same steps without a
// context.
constexpr u64 kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000,
    0x000000000000808b, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
    0x000000000000008a, 0x0000000000000088, 0x0000000080008009, 0x000000008000000a,
    0x000000008000808b, 0x800000000000008b, 0x8000000000008089, 0x8000000000008003,
    0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};

// The block buffer sets the upper bound on the rate, and through it the shortest digest Sha3Init
// accepts.
constexpr u32 kMaxRate = sizeof(KeccakContext::abBuffer);

// One output row of rho, pi and chi: the five lanes that pi moves into row
// y, each XORed with its column's theta term and rotated by its rho offset.
#define KECCAK_ROW(y, i0, r0, i1, r1, i2, r2, i3, r3, i4, r4) \
  do {                                                       \
    const u64 b0 = Rotl64(in[i0] ^ d[(i0) % 5], r0);          \
    const u64 b1 = Rotl64(in[i1] ^ d[(i1) % 5], r1);          \
    const u64 b2 = Rotl64(in[i2] ^ d[(i2) % 5], r2);          \
    const u64 b3 = Rotl64(in[i3] ^ d[(i3) % 5], r3);          \
    const u64 b4 = Rotl64(in[i4] ^ d[(i4) % 5], r4);          \
    out[5 * (y) + 0] = b0 ^ (~b1 & b2);                       \
    out[5 * (y) + 1] = b1 ^ (~b2 & b3);                       \
    out[5 * (y) + 2] = b2 ^ (~b3 & b4);                       \
    out[5 * (y) + 3] = b3 ^ (~b4 & b0);                       \
    out[5 * (y) + 4] = b4 ^ (~b0 & b1);                       \
  } while (0)

// Reads all of in while writing out, so the two arrays must not overlap, as __restrict promises.
inline __attribute__((always_inline)) void Round(u64* __restrict out, const u64* __restrict in,
                                                 u32 round) {
  const u64 c0 = in[0] ^ in[5] ^ in[10] ^ in[15] ^ in[20];
  const u64 c1 = in[1] ^ in[6] ^ in[11] ^ in[16] ^ in[21];
  const u64 c2 = in[2] ^ in[7] ^ in[12] ^ in[17] ^ in[22];
  const u64 c3 = in[3] ^ in[8] ^ in[13] ^ in[18] ^ in[23];
  const u64 c4 = in[4] ^ in[9] ^ in[14] ^ in[19] ^ in[24];
  // Theta: d[x] combines the parity of column x - 1 with that of column x + 1 rotated by one, both
  // modulo 5.
  const u64 d[5] = {c4 ^ Rotl64(c1, 1), c0 ^ Rotl64(c2, 1), c1 ^ Rotl64(c3, 1),
                    c2 ^ Rotl64(c4, 1), c3 ^ Rotl64(c0, 1)};
  // Arguments are the row, then pairs of source lane and rotation. Lanes are numbered x + 5y, so
  // row 0 gathers the diagonal 0, 6, 12, 18, 24.
  KECCAK_ROW(0, 0, 0, 6, 44, 12, 43, 18, 21, 24, 14);
  KECCAK_ROW(1, 3, 28, 9, 20, 10, 3, 16, 45, 22, 61);
  KECCAK_ROW(2, 1, 1, 7, 6, 13, 25, 19, 8, 20, 18);
  KECCAK_ROW(3, 4, 27, 5, 36, 11, 10, 17, 15, 23, 56);
  KECCAK_ROW(4, 2, 62, 8, 55, 14, 39, 15, 41, 21, 2);
  // Iota: the round constant touches lane 0 alone, after chi has produced it.
  out[0] ^= kRoundConstants[round];
}

inline void Permute(u64* lanes) {
  u64 tmp[25];
  // Two rounds per step go out to tmp and back, so after 24 rounds the result is in lanes without
  // a copy.
  for (u32 i = 0; i < 24; i += 2) {
    Round(tmp, lanes, i);
    Round(lanes, tmp, i + 1);
  }
}

// Absorbs complete blocks and returns the number of trailing bytes it did not consume, which the
// caller must keep. The rate must be a non-zero multiple of 8.
inline u64 Absorb(u64* lanes, const u8* p, u64 len, u64 rate) {
  const u64 words = rate / 8;
  for (; len >= rate; len -= rate, p += rate) {
    for (u64 i = 0; i < words; i++) lanes[i] ^= LoadLe64(p + 8 * i);
    Permute(lanes);
  }
  return len;
}

}  // namespace

void KeccakRound(u64 au8Out[25], const u64 au8In[25], u32 u4Round) { Round(au8Out, au8In, u4Round); }

void KeccakF1600(u64 au8Lanes[25]) { Permute(au8Lanes); }

u64 Sha3Absorb(u64 au8Lanes[25], const void* pvData, u64 u8Len, u64 u8Rate) {
  return Absorb(au8Lanes, static_cast<const u8*>(pvData), u8Len, u8Rate);
}

// Starts reading at lane 0 without permuting first, so the state must already be permuted, and a
// second call does not continue where the first stopped.
void Sha3Squeeze(u64 au8Lanes[25], u8* pbOut, u64 u8Len, u64 u8Rate) {
  const u64 words = u8Rate / 8;
  while (u8Len != 0) {
    for (u64 i = 0; i < words && u8Len != 0; i++) {
      u8 lane[8];
      StoreLe64(lane, au8Lanes[i]);
      // The final lane may be partial: a 28-byte digest takes three full lanes and four bytes of
      // the fourth.
      const u64 n = u8Len < 8 ? u8Len : 8;
      memcpy(pbOut, lane, n);
      pbOut += n;
      u8Len -= n;
    }
    // Permutes only if more output is due. At rate 136, a 200-byte request yields 136 bytes,
    // permutes once and yields the other 64.
    if (u8Len != 0) Permute(au8Lanes);
  }
}

OvBool Sha3Init(KeccakContext* pCtx, u32 u4DigestLen, u8 bPad) {
  // The rate must be a non-zero multiple of 8 that fits the block buffer.
  if (u4DigestLen < (200 - kMaxRate) / 2 || u4DigestLen >= 100 || u4DigestLen % 4 != 0) return 0;
  memset(pCtx->au8Lanes, 0, sizeof(pCtx->au8Lanes));
  pCtx->u8CountLo = 0;
  pCtx->u8CountHi = 0;
  pCtx->u8Buffered = 0;
  pCtx->u8Rate = 200 - 2 * u4DigestLen;
  pCtx->u8DigestLen = u4DigestLen;
  pCtx->bPad = bPad;
  return 1;
}

OvBool Sha3Update(KeccakContext* pCtx, const void* pvData, u64 u8Len) {
  if (u8Len == 0) return 1;
  // The count is kept in bits across 128 bits. Shifting left by 3 loses the top three bits of the
  // byte length, which the >> 61 below adds to the high word; a wrapped sum adds the carry.
  const u64 lo = pCtx->u8CountLo + (u8Len << 3);
  if (lo < pCtx->u8CountLo) pCtx->u8CountHi++;
  pCtx->u8CountHi += u8Len >> 61;
  pCtx->u8CountLo = lo;
  const u64 rate = pCtx->u8Rate;
  // The callback receives n whole blocks, so Absorb has no remainder to return.
  FeedBlocks(pCtx->abBuffer, pCtx->u8Buffered, rate, static_cast<const u8*>(pvData), u8Len,
             [pCtx, rate](const u8* p, u64 n) { Absorb(pCtx->au8Lanes, p, n * rate, rate); });
  return 1;
}

OvBool Sha3Final(KeccakContext* pCtx, u8* pbDigest) {
  const u64 rate = pCtx->u8Rate;
  const u64 n = pCtx->u8Buffered;
  // Needs u8Buffered below the rate, so there is always room for at least one padding byte.
  // Clearing the rest removes bytes left from earlier blocks.
  memset(pCtx->abBuffer + n, 0, rate - n);
  pCtx->abBuffer[n] = pCtx->bPad;
  pCtx->abBuffer[rate - 1] |= 0x80;  // with n = rate - 1 one byte carries both
  Absorb(pCtx->au8Lanes, pCtx->abBuffer, rate, rate);
  Sha3Squeeze(pCtx->au8Lanes, pbDigest, pCtx->u8DigestLen, rate);
  return 1;
}

// Either output may be null. Bytes still in abBuffer are not exported and the reset discards them,
// so the state is complete only at a block boundary.
void Sha3ExportState(KeccakContext* pCtx, u8* pbState, u64* pu8Count) {
  if (pbState != nullptr) {
    for (int i = 0; i < 25; i++) StoreLe64(pbState + 8 * i, pCtx->au8Lanes[i]);
  }
  if (pu8Count != nullptr) *pu8Count = pCtx->u8CountLo >> 3;
  Sha3Init(pCtx, static_cast<u32>(pCtx->u8DigestLen), pCtx->bPad);
}

// Restores lanes and count but not rate, digest length or padding byte, so Sha3Init must have set
// those. Input resumes with an empty buffer.
void Sha3ImportState(KeccakContext* pCtx, const u8* pbState, u64 u8Count) {
  pCtx->u8Buffered = 0;
  memset(pCtx->abBuffer, 0, sizeof(pCtx->abBuffer));
  pCtx->u8CountLo = u8Count << 3;
  pCtx->u8CountHi = u8Count >> 61;
  for (int i = 0; i < 25; i++) pCtx->au8Lanes[i] = LoadLe64(pbState + 8 * i);
}
