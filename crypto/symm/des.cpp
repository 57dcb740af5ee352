// DES in the combined S-box and P-permutation ("SP") table form: the right
// half is kept rotated left by one bit so that the eight 6-bit groups of the
// expansion E sit on byte boundaries of two words, and the initial and final
// permutations are done by swapping bit groups between the halves.
#include "ovcommon/crypto/des.h"

#include <array>
#include <bit>

#include "crypto/byteorder.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

using ov::LoadBe32;
using ov::StoreBe32;

// FIPS 46-3 tables, 1-based bit numbers counted from the most significant bit.
constexpr u8 kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                        62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                        57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                        61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr u8 kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                       2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr u8 kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                         10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                         63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                         14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr u8 kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                         26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                         51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr u8 kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr u8 kSbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2, 11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7, 2,  13, 12, 0, 5,  10, 3, 13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5, 0,  14, 7,  11, 10, 4, 13, 1, 5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0, 5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7, 0,  9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0, 11, 1,  2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5, 2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15, 13, 8,  11, 5, 6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6, 8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9, 8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7, 1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8, 13, 3,  12, 9, 7,  5,  10, 6, 1,  13, 0,  11, 7, 4,  9,
     1,  10, 14, 3,  5,  12, 2, 15, 8,  6,  1, 4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8, 1,  4,  10, 7, 9,  5,  0, 15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5, 0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4, 1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Output bit i of |outBits| is input bit tab[i] of |inBits|.
constexpr u64 Permute(u64 in, const u8* tab, int outBits, int inBits) {
  u64 out = 0;
  for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - tab[i])) & 1);
  return out;
}

// SP[g][v]: P of S-box g's output for the 6 expansion bits v (first bit most
// significant), rotated left by one like the halves it is XORed into.
constexpr std::array<std::array<u32, 64>, 8> MakeSp() {
  std::array<std::array<u32, 64>, 8> sp{};
  for (int g = 0; g < 8; ++g) {
    for (u32 v = 0; v < 64; ++v) {
      const u32 row = ((v >> 4) & 2) | (v & 1);
      const u32 col = (v >> 1) & 0xf;
      const u64 s = u64{kSbox[g][row * 16 + col]} << (28 - 4 * g);
      sp[g][v] = std::rotl(static_cast<u32>(Permute(s, kP, 32, 32)), 1);
    }
  }
  return sp;
}

alignas(64) constexpr auto kSp = MakeSp();

// The 48-bit subkey in the two words the round function XORs with its
// rotated right half: groups 2, 4, 6, 8 and groups 1, 3, 5, 7, a byte each.
constexpr u64 Cook(u64 sub) {
  u32 a = 0, b = 0;
  for (int g = 0; g < 8; ++g) {
    const u32 v = static_cast<u32>(sub >> (42 - 6 * g)) & 63;
    if (g % 2) {
      a |= v << (24 - 8 * (g / 2));
    } else {
      b |= v << (24 - 8 * (g / 2));
    }
  }
  return (u64{a} << 32) | b;
}

// PC-2 and Cook for each 7-bit slice of the 56-bit C||D value; the slices'
// results combine by OR because PC-2 only selects bits.
constexpr std::array<std::array<u64, 128>, 8> MakePc2() {
  std::array<std::array<u64, 128>, 8> t{};
  for (int c = 0; c < 8; ++c) {
    for (u64 v = 0; v < 128; ++v) t[c][v] = Cook(Permute(v << (49 - 7 * c), kPc2, 48, 56));
  }
  return t;
}

constexpr auto kPc2Cooked = MakePc2();

constexpr void SwapMove(u32& a, u32& b, int n, u32 m) {
  const u32 t = ((a >> n) ^ b) & m;
  b ^= t;
  a ^= t << n;
}

constexpr void Ip(u32& l, u32& r) {
  SwapMove(l, r, 4, 0x0f0f0f0f);
  SwapMove(l, r, 16, 0x0000ffff);
  SwapMove(r, l, 2, 0x33333333);
  SwapMove(r, l, 8, 0x00ff00ff);
  SwapMove(l, r, 1, 0x55555555);
}

// The inverse of Ip: the same swaps in reverse order.
constexpr void Fp(u32& l, u32& r) {
  SwapMove(l, r, 1, 0x55555555);
  SwapMove(r, l, 8, 0x00ff00ff);
  SwapMove(r, l, 2, 0x33333333);
  SwapMove(l, r, 16, 0x0000ffff);
  SwapMove(l, r, 4, 0x0f0f0f0f);
}

// The swaps equal the standard's IP table on every single-bit input, and a
// bit permutation is fixed by those 64 inputs.
constexpr bool IpMatchesStandard() {
  for (int i = 0; i < 64; ++i) {
    const u64 x = u64{1} << i;
    u32 l = static_cast<u32>(x >> 32), r = static_cast<u32>(x);
    Ip(l, r);
    if (((u64{l} << 32) | r) != Permute(x, kIp, 64, 64)) return false;
    Fp(l, r);
    if (((u64{l} << 32) | r) != x) return false;
  }
  return true;
}
static_assert(IpMatchesStandard());

constexpr bool SboxRowsArePermutations() {
  for (const auto& box : kSbox) {
    for (int row = 0; row < 4; ++row) {
      u32 seen = 0;
      for (int col = 0; col < 16; ++col) seen |= 1u << box[row * 16 + col];
      if (seen != 0xffff) return false;
    }
  }
  return true;
}
static_assert(SboxRowsArePermutations());

inline u32 F(u32 r, const u32* k) {
  const u32 a = r ^ k[0];
  const u32 b = std::rotr(r, 4) ^ k[1];
  return kSp[1][(a >> 24) & 63] ^ kSp[3][(a >> 16) & 63] ^ kSp[5][(a >> 8) & 63] ^
         kSp[7][a & 63] ^ kSp[0][(b >> 24) & 63] ^ kSp[2][(b >> 16) & 63] ^
         kSp[4][(b >> 8) & 63] ^ kSp[6][b & 63];
}

// Sixteen rounds on the rotated halves, ending with the halves swapped as
// the standard's preoutput has them.
inline void Rounds(u32& l, u32& r, const DesKey& ks) {
  const u32* k = ks.k;
  for (int i = 0; i < 32; i += 4) {
    l ^= F(r, k + i);
    r ^= F(l, k + i + 2);
  }
  const u32 t = l;
  l = r;
  r = t;
}

void Reverse(const DesKey& enc, DesKey* dec) {
  for (int i = 0; i < 16; ++i) {
    dec->k[2 * i] = enc.k[30 - 2 * i];
    dec->k[2 * i + 1] = enc.k[31 - 2 * i];
  }
}

// One to three schedules, applied in order with one IP and one FP around them.
struct Chain {
  DesKey ks[3];
  int count;
};

void Prepare(u32 id, const u8* key, bool decrypt, Chain* c) {
  if (id == 1) {
    c->count = 1;
    DesSetKey(key, &c->ks[0]);
    if (decrypt) {
      DesKey e = c->ks[0];
      Reverse(e, &c->ks[0]);
      OvMemZero(&e, sizeof e);
    }
    return;
  }
  const u8* k1 = key;
  const u8* k2 = key + 8;
  const u8* k3 = id == 2 ? key : key + 16;
  DesKey e;
  c->count = 3;
  // Encrypt: E(K1), D(K2), E(K3). Decrypt: D(K3), E(K2), D(K1).
  DesSetKey(decrypt ? k3 : k1, &e);
  decrypt ? Reverse(e, &c->ks[0]) : void(c->ks[0] = e);
  DesSetKey(k2, &e);
  decrypt ? void(c->ks[1] = e) : Reverse(e, &c->ks[1]);
  DesSetKey(decrypt ? k1 : k3, &e);
  decrypt ? Reverse(e, &c->ks[2]) : void(c->ks[2] = e);
  OvMemZero(&e, sizeof e);
}

struct Block {
  u32 l, r;
};

inline Block Load(const u8* p) { return {LoadBe32(p), LoadBe32(p + 4)}; }

inline void Store(u8* p, const Block& b) {
  StoreBe32(p, b.l);
  StoreBe32(p + 4, b.r);
}

inline Block Crypt(Block b, const Chain& c) {
  Ip(b.l, b.r);
  b.l = std::rotl(b.l, 1);
  b.r = std::rotl(b.r, 1);
  for (int i = 0; i < c.count; ++i) Rounds(b.l, b.r, c.ks[i]);
  b.l = std::rotr(b.l, 1);
  b.r = std::rotr(b.r, 1);
  Fp(b.l, b.r);
  return b;
}

void Ecb(const Chain& c, const u8* in, u32 blocks, u8* out) {
  for (u32 i = 0; i < blocks; ++i) Store(out + 8 * i, Crypt(Load(in + 8 * i), c));
}

void CbcEncrypt(const Chain& c, Block chain, const u8* in, u32 blocks, u8* out) {
  for (u32 i = 0; i < blocks; ++i) {
    const Block x = Load(in + 8 * i);
    chain = Crypt({x.l ^ chain.l, x.r ^ chain.r}, c);
    Store(out + 8 * i, chain);
  }
}

// Each ciphertext block is read before its plaintext is written: works in place.
void CbcDecrypt(const Chain& c, Block chain, const u8* in, u32 blocks, u8* out) {
  for (u32 i = 0; i < blocks; ++i) {
    const Block x = Load(in + 8 * i);
    const Block p = Crypt(x, c);
    Store(out + 8 * i, {p.l ^ chain.l, p.r ^ chain.r});
    chain = x;
  }
}

u32 EcbSingle(const u8* key, const u8* in, u32 len, u8* out, bool decrypt) {
  Chain c;
  Prepare(1, key, decrypt, &c);
  Ecb(c, in, len / 8, out);
  OvMemZero(&c, sizeof c);
  return len / 8 * 8;
}

}  // namespace

void DesSetKey(const u8* key, DesKey* ks) {
  const u64 k = (u64{LoadBe32(key)} << 32) | LoadBe32(key + 4);
  const u64 cd = Permute(k, kPc1, 56, 64);
  u32 c = static_cast<u32>(cd >> 28), d = static_cast<u32>(cd) & 0x0fffffff;
  for (int i = 0; i < 16; ++i) {
    const int s = kShifts[i];
    c = ((c << s) | (c >> (28 - s))) & 0x0fffffff;
    d = ((d << s) | (d >> (28 - s))) & 0x0fffffff;
    const u64 v = (u64{c} << 28) | d;
    u64 cooked = 0;
    for (int j = 0; j < 8; ++j) cooked |= kPc2Cooked[j][(v >> (49 - 7 * j)) & 0x7f];
    ks->k[2 * i] = static_cast<u32>(cooked >> 32);
    ks->k[2 * i + 1] = static_cast<u32>(cooked);
  }
}

u32 DesEcbEncrypt(const u8* key, const u8* in, u32 len, u8* out) {
  return EcbSingle(key, in, len, out, false);
}

u32 DesEcbDecrypt(const u8* key, const u8* in, u32 len, u8* out) {
  return EcbSingle(key, in, len, out, true);
}

u32 DesCrypt(u32 id, u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in, u32 len,
             u8* out, u32* outLen) {
  const Block chain = iv != nullptr ? Load(iv) : Block{0, 0};
  Chain c;
  Prepare(id, key, decrypt != 0, &c);
  const u32 blocks = len / 8;
  if (cbc == 0) {
    Ecb(c, in, blocks, out);
  } else if (decrypt == 0) {
    CbcEncrypt(c, chain, in, blocks, out);
  } else {
    CbcDecrypt(c, chain, in, blocks, out);
  }
  OvMemZero(&c, sizeof c);
  *outLen = len;
  return OV_OK;
}
