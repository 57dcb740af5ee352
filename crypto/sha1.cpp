// SHA-1 (FIPS 180-4).
#include <cstring>

#include "crypto/digest_common.h"
#include "crypto/sha_hw.h"
#include "ovcommon/crypto/digest_core.h"

using namespace ov;

namespace {

// Rounds take the five working variables in rotated order, so no variable
// is moved; b is rotated in place. The message schedule is a 16-word ring.
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
// Majority of the three inputs. The two terms never have the same bit set, because b ^ c is 0
// wherever b & c is 1, so adding them equals OR.
#define SHA1_F3(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))
// Indexes wrap modulo 16: +13, +8 and +2 reach the words 3, 8 and 14 back, and slot i still holds
// the word 16 back. Word 16 comes from slots 13, 8, 2 and 0. Each use overwrites its slot, so
// every index must be expanded once, in ascending order.
#define SHA1_W(i) \
  (w[(i) & 15] = Rotl32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// Expands to two statements, so it cannot be the unbraced body of an if or loop. wi appears once,
// which matters because SHA1_W modifies the ring.
#define SHA1_R(f, k, a, b, c, d, e, wi)                 \
  (e) += Rotl32((a), 5) + f((b), (c), (d)) + (k) + (wi); \
  (b) = Rotl32((b), 30)
// Five rounds rotate the names back to where they began, so calls can be chained without
// reordering arguments.
#define SHA1_R5(f, k, i, W)                       \
  SHA1_R(f, k, a, b, c, d, e, W((i) + 0));        \
  SHA1_R(f, k, e, a, b, c, d, W((i) + 1));        \
  SHA1_R(f, k, d, e, a, b, c, W((i) + 2));        \
  SHA1_R(f, k, c, d, e, a, b, W((i) + 3));        \
  SHA1_R(f, k, b, c, d, e, a, W((i) + 4))
#define SHA1_W0(i) w[(i)]

inline void Sha1Compress(u32* st, const u8* p) {
  u32 w[16];
  for (int i = 0; i < 16; i++) w[i] = LoadBe32(p + 4 * i);
  u32 a = st[0], b = st[1], c = st[2], d = st[3], e = st[4];

  SHA1_R5(SHA1_F1, 0x5a827999, 0, SHA1_W0);
  SHA1_R5(SHA1_F1, 0x5a827999, 5, SHA1_W0);
  SHA1_R5(SHA1_F1, 0x5a827999, 10, SHA1_W0);
  // The loaded words run out at round 15, in the middle of a group of five. This group is written
  // out so that rounds 16 to 19 can switch to the schedule.
  SHA1_R(SHA1_F1, 0x5a827999, a, b, c, d, e, w[15]);
  SHA1_R(SHA1_F1, 0x5a827999, e, a, b, c, d, SHA1_W(16));
  SHA1_R(SHA1_F1, 0x5a827999, d, e, a, b, c, SHA1_W(17));
  SHA1_R(SHA1_F1, 0x5a827999, c, d, e, a, b, SHA1_W(18));
  SHA1_R(SHA1_F1, 0x5a827999, b, c, d, e, a, SHA1_W(19));

  SHA1_R5(SHA1_F2, 0x6ed9eba1, 20, SHA1_W);
  SHA1_R5(SHA1_F2, 0x6ed9eba1, 25, SHA1_W);
  SHA1_R5(SHA1_F2, 0x6ed9eba1, 30, SHA1_W);
  SHA1_R5(SHA1_F2, 0x6ed9eba1, 35, SHA1_W);

  SHA1_R5(SHA1_F3, 0x8f1bbcdc, 40, SHA1_W);
  SHA1_R5(SHA1_F3, 0x8f1bbcdc, 45, SHA1_W);
  SHA1_R5(SHA1_F3, 0x8f1bbcdc, 50, SHA1_W);
  SHA1_R5(SHA1_F3, 0x8f1bbcdc, 55, SHA1_W);

  SHA1_R5(SHA1_F2, 0xca62c1d6, 60, SHA1_W);
  SHA1_R5(SHA1_F2, 0xca62c1d6, 65, SHA1_W);
  SHA1_R5(SHA1_F2, 0xca62c1d6, 70, SHA1_W);
  SHA1_R5(SHA1_F2, 0xca62c1d6, 75, SHA1_W);

  // Eighty rounds are a multiple of five, so a to e are back in their own positions and add to the
  // matching state words.
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
  st[4] += e;
}

}  // namespace

OvBool Sha1Init(Sha1Context* pCtx) {
  memset(pCtx, 0, sizeof(*pCtx));
  pCtx->au4State[0] = 0x67452301;
  pCtx->au4State[1] = 0xefcdab89;
  pCtx->au4State[2] = 0x98badcfe;
  pCtx->au4State[3] = 0x10325476;
  pCtx->au4State[4] = 0xc3d2e1f0;
  return 1;
}

// Consumes whole 64-byte blocks only; buffering of partial input is left to Md32Update and
// Md32Finish, which take this function as a template argument.
void Sha1Block(Sha1Context* pCtx, const void* pvData, u64 u8Blocks) {
  const u8* p = static_cast<const u8*>(pvData);
  OV_ON_CPU_PATH(ov::kCpuSha1, ov::Sha1CpuBlocks(pCtx->au4State, p, u8Blocks));
  for (; u8Blocks != 0; u8Blocks--, p += 64) Sha1Compress(pCtx->au4State, p);
}

void Sha1Transform(Sha1Context* pCtx, const void* pvBlock) { Sha1Block(pCtx, pvBlock, 1); }

OvBool Sha1Update(Sha1Context* pCtx, const void* pvData, u64 u8Len) {
  Md32Update<Sha1Block>(pCtx, pvData, u8Len);
  return 1;
}

OvBool Sha1Final(Sha1Context* pCtx, u8* pbDigest) {
  Md32Finish<Sha1Block, true>(pCtx);
  // Five state words make the 20-byte digest.
  StoreWords32<true>(pbDigest, pCtx->au4State, 5);
  return 1;
}

void Sha1ExportState(Sha1Context* pCtx, u8* pbState, u64* pu8Count) {
  Md32Export<true>(pCtx, pbState, pu8Count);
  // Must follow the export, since it overwrites the state; the context is then ready for a new
  // message.
  Sha1Init(pCtx);
}

void Sha1ImportState(Sha1Context* pCtx, const u8* pbState, u64 u8Count) {
  Md32Import<true>(pCtx, pbState, u8Count);
}
