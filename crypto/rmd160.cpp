// RIPEMD-160 (ISO/IEC 10118-3).
#include <cstring>

#include "crypto/digest_common.h"
#include "ovcommon/crypto/digest_core.h"

using namespace ov;

namespace {

// The round functions work bit by bit. F2 picks y where x is 1 and z where x is 0; F4 picks x
// where z is 1 and y where z is 0. The masked XOR form does the selection with a single AND.
// Arguments are expanded more than once, so pass plain variables without side effects.
#define RMD_F1(x, y, z) ((x) ^ (y) ^ (z))
#define RMD_F2(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define RMD_F3(x, y, z) (((x) | ~(y)) ^ (z))
#define RMD_F4(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define RMD_F5(x, y, z) ((x) ^ ((y) | ~(z)))
// One step of either line: a = rotl(a + f(b, c, d) + x + k, s) + e; c = rotl(c, 10).
// Steps take the variables in rotated order, so nothing is moved.
#define RMD_STEP(f, a, b, c, d, e, x, k, s)       \
  (a) = Rotl32((a) + f((b), (c), (d)) + (x) + (k), (s)) + (e); \
  (c) = Rotl32((c), 10)
// Sixteen steps of one line: message word order r0..r15, shifts s0..s15.
#define RMD_16(f, a, b, c, d, e, k, r, s)                  \
  RMD_STEP(f, a, b, c, d, e, x[r[0]], k, s[0]);            \
  RMD_STEP(f, e, a, b, c, d, x[r[1]], k, s[1]);            \
  RMD_STEP(f, d, e, a, b, c, x[r[2]], k, s[2]);            \
  RMD_STEP(f, c, d, e, a, b, x[r[3]], k, s[3]);            \
  RMD_STEP(f, b, c, d, e, a, x[r[4]], k, s[4]);            \
  RMD_STEP(f, a, b, c, d, e, x[r[5]], k, s[5]);            \
  RMD_STEP(f, e, a, b, c, d, x[r[6]], k, s[6]);            \
  RMD_STEP(f, d, e, a, b, c, x[r[7]], k, s[7]);            \
  RMD_STEP(f, c, d, e, a, b, x[r[8]], k, s[8]);            \
  RMD_STEP(f, b, c, d, e, a, x[r[9]], k, s[9]);            \
  RMD_STEP(f, a, b, c, d, e, x[r[10]], k, s[10]);          \
  RMD_STEP(f, e, a, b, c, d, x[r[11]], k, s[11]);          \
  RMD_STEP(f, d, e, a, b, c, x[r[12]], k, s[12]);          \
  RMD_STEP(f, c, d, e, a, b, x[r[13]], k, s[13]);          \
  RMD_STEP(f, b, c, d, e, a, x[r[14]], k, s[14]);          \
  RMD_STEP(f, a, b, c, d, e, x[r[15]], k, s[15])

// Message word order and shifts of the five rounds of each line.
constexpr int kR[5][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                           {7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8},
                           {3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12},
                           {1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2},
                           {4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13}};
// Word orders of the second line. The first row starts at 5 and adds 9 modulo 16: 5, 14, 23-16=7,
// 0, 9. Every row is a permutation of 0 to 15, so a round uses each message word exactly once.
constexpr int kRp[5][16] = {{5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12},
                            {6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2},
                            {15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13},
                            {8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14},
                            {12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11}};
// Shifts are indexed by step, not by message word: kS[1][1] = 6 rotates the step that adds word
// kR[1][1] = 4. Values stay between 5 and 15.
constexpr int kS[5][16] = {{11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8},
                           {7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12},
                           {11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5},
                           {11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12},
                           {9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6}};
// In the first round a word has the same shift in both lines: word 5 gets 8 from kS[0][5] and from
// kSp[0][0].
constexpr int kSp[5][16] = {{8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6},
                            {9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11},
                            {9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5},
                            {15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8},
                            {8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11}};

// Mixes 64 bytes at p into the five words of st, in place. The two lines share the input words and
// the starting state but do not meet until the final additions.
inline void Rmd160Compress(u32* st, const u8* p) {
  u32 x[16];
  for (int i = 0; i < 16; i++) x[i] = LoadLe32(p + 4 * i);
  u32 a = st[0], b = st[1], c = st[2], d = st[3], e = st[4];
  // Both lines work on copies, because the closing sums still need the old st.
  u32 ap = a, bp = b, cp = c, dp = d, ep = e;

  // Each 16-step round leaves the variables rotated by one place, which the
  // next round's argument order follows.
  RMD_16(RMD_F1, a, b, c, d, e, 0x00000000, kR[0], kS[0]);
  // The sixteenth step of the round above wrote a, so this round starts with e.
  RMD_16(RMD_F2, e, a, b, c, d, 0x5a827999, kR[1], kS[1]);
  RMD_16(RMD_F3, d, e, a, b, c, 0x6ed9eba1, kR[2], kS[2]);
  RMD_16(RMD_F4, c, d, e, a, b, 0x8f1bbcdc, kR[3], kS[3]);
  RMD_16(RMD_F5, b, c, d, e, a, 0xa953fd4e, kR[4], kS[4]);

  // The second line takes the functions in reverse, F5 down to F1, and has its zero constant in
  // the last round instead of the first.
  RMD_16(RMD_F5, ap, bp, cp, dp, ep, 0x50a28be6, kRp[0], kSp[0]);
  RMD_16(RMD_F4, ep, ap, bp, cp, dp, 0x5c4dd124, kRp[1], kSp[1]);
  RMD_16(RMD_F3, dp, ep, ap, bp, cp, 0x6d703ef3, kRp[2], kSp[2]);
  RMD_16(RMD_F2, cp, dp, ep, ap, bp, 0x7a6d76e9, kRp[3], kSp[3]);
  RMD_16(RMD_F1, bp, cp, dp, ep, ap, 0x00000000, kRp[4], kSp[4]);

  // After 80 steps the names are back in their starting places. The new first word waits in t,
  // because st[0] is still read for st[4]; sums wrap modulo 2^32.
  const u32 t = st[1] + c + dp;
  st[1] = st[2] + d + ep;
  st[2] = st[3] + e + ap;
  st[3] = st[4] + a + bp;
  st[4] = st[0] + b + cp;
  st[0] = t;
}

}  // namespace

OvBool Rmd160Init(Rmd160Context* pCtx) {
  // Clears the whole context, so nothing of an earlier message carries over.
  memset(pCtx, 0, sizeof(*pCtx));
  pCtx->au4State[0] = 0x67452301;
  pCtx->au4State[1] = 0xefcdab89;
  pCtx->au4State[2] = 0x98badcfe;
  pCtx->au4State[3] = 0x10325476;
  pCtx->au4State[4] = 0xc3d2e1f0;
  return 1;
}

// The length counts 64-byte blocks, not bytes, and zero leaves the state alone. No padding or
// message length is handled here.
void Rmd160Block(Rmd160Context* pCtx, const void* pvData, u64 u8Blocks) {
  const u8* p = static_cast<const u8*>(pvData);
  for (; u8Blocks != 0; u8Blocks--, p += 64) Rmd160Compress(pCtx->au4State, p);
}

void Rmd160Transform(Rmd160Context* pCtx, const void* pvBlock) { Rmd160Block(pCtx, pvBlock, 1); }

OvBool Rmd160Update(Rmd160Context* pCtx, const void* pvData, u64 u8Len) {
  Md32Update<Rmd160Block>(pCtx, pvData, u8Len);
  return 1;
}

OvBool Rmd160Final(Rmd160Context* pCtx, u8* pbDigest) {
  // Finishing must come before the store, since it runs the last blocks through Rmd160Block.
  Md32Finish<Rmd160Block, false>(pCtx);
  // Five words make a 20-byte digest, so pbDigest needs that much room.
  StoreWords32<false>(pbDigest, pCtx->au4State, 5);
  return 1;
}

void Rmd160ExportState(Rmd160Context* pCtx, u8* pbState, u64* pu8Count) {
  Md32Export<false>(pCtx, pbState, pu8Count);
  // The reset must follow the export, as it overwrites the state being saved. The context is then
  // ready for a new message.
  Rmd160Init(pCtx);
}

void Rmd160ImportState(Rmd160Context* pCtx, const u8* pbState, u64 u8Count) {
  // Takes the same false argument as the export, so both sides agree on the byte layout.
  Md32Import<false>(pCtx, pbState, u8Count);
}
