// SHA-224 and SHA-256 (FIPS 180-4).
#include <openssl/crypto.h>

#include <cstring>

#include "crypto/digest_common.h"
#include "crypto/sha_hw.h"
#include "ovcommon/crypto/digest_core.h"

using namespace ov;

namespace {

// Computes SHA-224 and SHA-256 with one compression function; the variants differ in their initial
// words and in how much of the state is output. Init stores the digest length in the context, and
// Final and ExportState later read it to tell the variants apart. Update and Final hand complete
// 64-byte blocks to Sha256Block, which has a CPU-specific path and a portable loop over
// Sha256Compress. A context must be initialised before any other call.
constexpr u32 kInit256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr u32 kInit224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                             0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};

inline u32 BigSigma0(u32 x) { return Rotr32(x, 2) ^ Rotr32(x, 13) ^ Rotr32(x, 22); }
inline u32 BigSigma1(u32 x) { return Rotr32(x, 6) ^ Rotr32(x, 11) ^ Rotr32(x, 25); }
// The small sigmas feed the message schedule and end in a plain shift, not a rotation, so they are
// not interchangeable with the big ones used in the rounds.
inline u32 SmallSigma0(u32 x) { return Rotr32(x, 7) ^ Rotr32(x, 18) ^ (x >> 3); }
inline u32 SmallSigma1(u32 x) { return Rotr32(x, 17) ^ Rotr32(x, 19) ^ (x >> 10); }

// A round takes the eight working variables in rotated order, so only d and
// h change: nothing is moved between rounds. Maj(a, b, c) is b ^ ((a ^ b) &
// (b ^ c)), and this round's a ^ b is the next round's b ^ c.
#define SHA256_R(a, b, c, d, e, f, g, h, k, wi)                                   \
  do {                                                                            \
    const u32 t1 = (h) + BigSigma1(e) + ((g) ^ ((e) & ((f) ^ (g)))) + (k) + (wi); \
    const u32 ab = (a) ^ (b);                                                     \
    (d) += t1;                                                                    \
    (h) = t1 + BigSigma0(a) + ((b) ^ (ab & bc));                                  \
    bc = ab;                                                                      \
  } while (0)
// After eight rounds the names are back in their starting roles. The rounds must stay in order,
// since each leaves its a ^ b in bc for the next.
#define SHA256_R8(i, K, W)                          \
  SHA256_R(a, b, c, d, e, f, g, h, K[(i) + 0], W((i) + 0)); \
  SHA256_R(h, a, b, c, d, e, f, g, K[(i) + 1], W((i) + 1)); \
  SHA256_R(g, h, a, b, c, d, e, f, K[(i) + 2], W((i) + 2)); \
  SHA256_R(f, g, h, a, b, c, d, e, K[(i) + 3], W((i) + 3)); \
  SHA256_R(e, f, g, h, a, b, c, d, K[(i) + 4], W((i) + 4)); \
  SHA256_R(d, e, f, g, h, a, b, c, K[(i) + 5], W((i) + 5)); \
  SHA256_R(c, d, e, f, g, h, a, b, K[(i) + 6], W((i) + 6)); \
  SHA256_R(b, c, d, e, f, g, h, a, K[(i) + 7], W((i) + 7))
// Rolling 16-word schedule; i is the index within a 16-round pass.
#define SHA256_W0(i) w[(i)]
// Slot i still holds the word 16 back, hence the +=; +14, +9 and +1 reach the words 2, 7 and 15
// back. For word 16 these are slots 14, 9 and 1, added to slot 0.
#define SHA256_W(i)                                                                     \
  (w[(i) & 15] += SmallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + SmallSigma0(w[((i) + 1) & 15]))

inline void Sha256Compress(u32* st, const u8* p) {
  u32 w[16];
  for (int i = 0; i < 16; i++) w[i] = LoadBe32(p + 4 * i);
  u32 a = st[0], b = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];
  // Seeds the value the first round expects as the previous round's a ^ b; the round macro refers
  // to bc by name.
  u32 bc = b ^ c;

  SHA256_R8(0, kSha256K, SHA256_W0);
  SHA256_R8(8, kSha256K, SHA256_W0);
  // Advancing the constant pointer by 16 lets the indexes stay at 0 to 15. Three passes cover
  // rounds 16 to 63, each rewriting the whole ring.
  for (const u32* k = kSha256K + 16; k != kSha256K + 64; k += 16) {
    SHA256_R8(0, k, SHA256_W);
    SHA256_R8(8, k, SHA256_W);
  }

  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
  st[4] += e;
  st[5] += f;
  st[6] += g;
  st[7] += h;
}

// Clears the entire context first, so reusing one discards its earlier count and buffered input.
void InitWith(Sha256Context* pCtx, const u32* pu4Init, u32 u4DigestLen) {
  memset(pCtx, 0, sizeof(*pCtx));
  memcpy(pCtx->au4State, pu4Init, sizeof(pCtx->au4State));
  pCtx->u4DigestLen = u4DigestLen;
}

// Result buffer for Sha224Digest calls without an output pointer. All such calls share it, so a
// result lasts only until the next one.
u8 s_abSha224Digest[28];

}  // namespace

OvBool Sha256Init(Sha256Context* pCtx) {
  InitWith(pCtx, kInit256, 32);
  return 1;
}

OvBool Sha224Init(Sha256Context* pCtx) {
  InitWith(pCtx, kInit224, 28);
  return 1;
}

// Takes a count of whole blocks, not bytes; zero blocks leave the state as it is.
void Sha256Block(Sha256Context* pCtx, const void* pvData, u64 u8Blocks) {
  const u8* p = static_cast<const u8*>(pvData);
  OV_ON_CPU_PATH(ov::kCpuSha256, ov::Sha256CpuBlocks(pCtx->au4State, p, u8Blocks));
  for (; u8Blocks != 0; u8Blocks--, p += 64) Sha256Compress(pCtx->au4State, p);
}

void Sha256Transform(Sha256Context* pCtx, const void* pvBlock) { Sha256Block(pCtx, pvBlock, 1); }

OvBool Sha256Update(Sha256Context* pCtx, const void* pvData, u64 u8Len) {
  Md32Update<Sha256Block>(pCtx, pvData, u8Len);
  return 1;
}

OvBool Sha256Final(Sha256Context* pCtx, u8* pbDigest) {
  Md32Finish<Sha256Block, true>(pCtx);
  // Eight state words hold 32 bytes at most, so a larger stored length fails before anything is
  // written to pbDigest.
  if (pCtx->u4DigestLen > 32) return 0;
  // A digest length of 28 stores seven words and drops the eighth; 32 stores all eight.
  StoreWords32<true>(pbDigest, pCtx->au4State, pCtx->u4DigestLen / 4);
  return 1;
}

void Sha256ExportState(Sha256Context* pCtx, u8* pbState, u64* pu8Count) {
  Md32Export<true>(pCtx, pbState, pu8Count);
  // Resets to the variant the context was opened as; any length other than 28 restarts as SHA-256.
  // The length has to be read before Init clears the context.
  if (pCtx->u4DigestLen == 28) {
    Sha224Init(pCtx);
  } else {
    Sha256Init(pCtx);
  }
}

// The arguments carry no digest length, so the variant has to be chosen by an earlier Sha256Init
// or Sha224Init.
void Sha256ImportState(Sha256Context* pCtx, const u8* pbState, u64 u8Count) {
  Md32Import<true>(pCtx, pbState, u8Count);
}

u8* Sha224Digest(const void* pvData, u64 u8Len, u8* pbDigest) {
  u8* pbOut = pbDigest != nullptr ? pbDigest : s_abSha224Digest;
  Sha256Context ctx;
  Sha224Init(&ctx);
  Sha256Update(&ctx, pvData, u8Len);
  Sha256Final(&ctx, pbOut);
  // Wipes the state and any buffered message bytes. A plain memset on a local about to go out of
  // scope could be optimised away.
  OPENSSL_cleanse(&ctx, sizeof(ctx));
  return pbOut;
}
