// Table-driven AES: each round is four look-ups and XORs per output word.
// Where the CPU has AES instructions the same schedules run on them instead
// (crypto/symm/aes_hw.h).
#include "ovcommon/crypto/aes.h"

#include <array>
#include <bit>

#include "crypto/byteorder.h"
#include "crypto/symm/aes_hw.h"
#include "crypto/symm/aes_schedule.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

using ov::kCpuAes;
using ov::LoadBe32;
using ov::StoreBe32;

// Derives the AES S-boxes and round tables at compile time, then uses them for key schedules, ECB,
// CBC and CBC-MAC over 16-byte blocks. The one-shot calls near the end go through WithKey, which
// expands the key into a local schedule, runs one block loop over the data and wipes the schedule.
// Decryption needs a schedule that was expanded and then inverted, so the decrypt flag given to
// AesSetKey must match the one later given to AesCryptBlock. CBC chaining values are updated in
// place, so a caller can split a long message at block boundaries.
constexpr u8 XTime(u8 x) { return static_cast<u8>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Shift-and-add multiplication in GF(2^8): a is doubled once per bit of b and added, by XOR, where
// that bit is set. GfMul(0x57, 3) is 0x57 ^ 0xae = 0xf9.
constexpr u8 GfMul(u8 a, u8 b) {
  u8 r = 0;
  for (; b != 0; b >>= 1) {
    if (b & 1) r ^= a;
    a = XTime(a);
  }
  return r;
}

// The tables are derived from the field arithmetic of FIPS-197 at compile
// time, so no hand-typed constant can be wrong.
struct Tables {
  std::array<u8, 256> sbox{};
  std::array<u8, 256> inv{};
  // From the top byte down, te[0][x] is 2S, S, S, 3S for S = sbox[x], a whole MixColumns column.
  // te[k] is the same word rotated right by 8k bits, for the byte in row k.
  std::array<std::array<u32, 256>, 4> te{};
  // The same layout with 14, 9, 13 and 11 times inv[x], the InvMixColumns column.
  std::array<std::array<u32, 256>, 4> td{};
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int x = 0; x < 256; ++x) {
    // Multiplicative inverse as x^254 (0 maps to 0), then the affine map.
    u8 b = static_cast<u8>(x), y = 1;
    // Square and multiply. Bit 0 of 254 is clear, so y collects x^2, x^4 up to x^128, whose
    // exponents add up to 254.
    for (int e = 254; e != 0; e >>= 1) {
      if (e & 1) y = GfMul(y, b);
      b = GfMul(b, b);
    }
    const u8 s = static_cast<u8>(y ^ std::rotl(y, 1) ^ std::rotl(y, 2) ^ std::rotl(y, 3) ^
                                 std::rotl(y, 4) ^ 0x63);
    t.sbox[x] = s;
    t.inv[s] = static_cast<u8>(x);
  }
  // A second pass, because inv is filled in S-box order and is complete only once the first loop
  // has ended.
  for (int x = 0; x < 256; ++x) {
    const u8 s = t.sbox[x], i = t.inv[x];
    const u32 e = (u32{GfMul(s, 2)} << 24) | (u32{s} << 16) | (u32{s} << 8) | GfMul(s, 3);
    const u32 d = (u32{GfMul(i, 14)} << 24) | (u32{GfMul(i, 9)} << 16) |
                  (u32{GfMul(i, 13)} << 8) | GfMul(i, 11);
    for (int k = 0; k < 4; ++k) {
      // For x = 0, S is 0x63 and e is 0xc66363a5, so te[1][0] is 0xa5c66363.
      t.te[k][x] = std::rotr(e, 8 * k);
      t.td[k][x] = std::rotr(d, 8 * k);
    }
  }
  return t;
}

alignas(64) constexpr Tables kT = MakeTables();
static_assert(kT.sbox[0x00] == 0x63 && kT.sbox[0x53] == 0xed && kT.inv[0x63] == 0x00);

constexpr auto& Te0 = kT.te[0];
constexpr auto& Te1 = kT.te[1];
constexpr auto& Te2 = kT.te[2];
constexpr auto& Te3 = kT.te[3];
constexpr auto& Td0 = kT.td[0];
constexpr auto& Td1 = kT.td[1];
constexpr auto& Td2 = kT.td[2];
constexpr auto& Td3 = kT.td[3];

// B0 is the most significant byte, which a big-endian load takes from the lowest address:
// 0x01020304 gives B0 = 1 and B3 = 4.
constexpr u32 B0(u32 x) { return x >> 24; }
constexpr u32 B1(u32 x) { return (x >> 16) & 0xff; }
constexpr u32 B2(u32 x) { return (x >> 8) & 0xff; }
constexpr u32 B3(u32 x) { return x & 0xff; }

// The count is bits / 32 + 6. An unsupported size leaves *rounds untouched.
bool RoundsForBits(u32 bits, u32* rounds) {
  switch (bits) {
    case 128: *rounds = 10; return true;
    case 192: *rounds = 12; return true;
    case 256: *rounds = 14; return true;
    default: return false;
  }
}

u32 SubWord(u32 w) {
  return (u32{kT.sbox[B0(w)]} << 24) | (u32{kT.sbox[B1(w)]} << 16) | (u32{kT.sbox[B2(w)]} << 8) |
         kT.sbox[B3(w)];
}

// Reads 4 x (rounds - 6) key bytes, 16 for 10 rounds, so rounds has to come from RoundsForBits.
void ExpandEncrypt(const u8* key, u32 rounds, AesKey* ks) {
  OV_ON_CPU_PATH(kCpuAes, ov::AesCpuExpandKey(key, rounds, ks));
  ov::AesExpandWords<SubWord>(key, rounds, ks);
}

// Equivalent inverse cipher: round keys reversed, InvMixColumns on the inner ones.
void InvertSchedule(AesKey* ks) {
  OV_ON_CPU_PATH(kCpuAes, ov::AesCpuInvertKey(ks));
  u32* w = ks->rk;
  const u32 rounds = ks->rounds;
  // Swaps whole round keys from both ends, keeping the word order inside each. With 10 rounds,
  // words 0-3 trade with 40-43, and the middle key at word 20 stays.
  for (u32 i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (u32 k = 0; k < 4; ++k) std::swap(w[i + k], w[j + k]);
  }
  // The Td tables begin with the inverse S-box, so looking up sbox first cancels it and leaves
  // InvMixColumns alone. The first and last round keys are skipped because no InvMixColumns stands
  // next to them in the cipher.
  for (u32 i = 4; i < 4 * rounds; ++i) {
    const u32 x = w[i];
    w[i] = Td0[kT.sbox[B0(x)]] ^ Td1[kT.sbox[B1(x)]] ^ Td2[kT.sbox[B2(x)]] ^ Td3[kT.sbox[B3(x)]];
  }
}

// The four columns of the AES state, with row 0 in the top byte of each word.
struct State {
  u32 s0, s1, s2, s3;
};

inline State Load(const u8* p) {
  return {LoadBe32(p), LoadBe32(p + 4), LoadBe32(p + 8), LoadBe32(p + 12)};
}

inline void Store(u8* p, const State& s) {
  StoreBe32(p, s.s0);
  StoreBe32(p + 4, s.s1);
  StoreBe32(p + 8, s.s2);
  StoreBe32(p + 12, s.s3);
}

// SubBytes and MixColumns come from the tables. ShiftRows is the choice of source: row n of a
// column is taken from the column n places further on, wrapping round.
inline State EncRound(const State& s, const u32* rk) {
  return {Te0[B0(s.s0)] ^ Te1[B1(s.s1)] ^ Te2[B2(s.s2)] ^ Te3[B3(s.s3)] ^ rk[0],
          Te0[B0(s.s1)] ^ Te1[B1(s.s2)] ^ Te2[B2(s.s3)] ^ Te3[B3(s.s0)] ^ rk[1],
          Te0[B0(s.s2)] ^ Te1[B1(s.s3)] ^ Te2[B2(s.s0)] ^ Te3[B3(s.s1)] ^ rk[2],
          Te0[B0(s.s3)] ^ Te1[B1(s.s0)] ^ Te2[B2(s.s1)] ^ Te3[B3(s.s2)] ^ rk[3]};
}

// The last round needs S-box bytes; each Te table holds S in one byte lane.
inline u32 EncLast(u32 a, u32 b, u32 c, u32 d, u32 k) {
  // From the top, Te2 holds S, 3S, 2S, S, so the mask keeps a plain S; the other three tables are
  // picked the same way for their lanes. MixColumns is absent from the last round.
  return (Te2[B0(a)] & 0xff000000) ^ (Te3[B1(b)] & 0x00ff0000) ^ (Te0[B2(c)] & 0x0000ff00) ^
         (Te1[B3(d)] & 0x000000ff) ^ k;
}

inline State EncryptState(State s, const AesKey& ks) {
  const u32* rk = ks.rk;
  s.s0 ^= rk[0];
  s.s1 ^= rk[1];
  s.s2 ^= rk[2];
  s.s3 ^= rk[3];
  // Two rounds per turn: every round count is even.
  for (u32 r = ks.rounds / 2 - 1; r != 0; --r) {
    s = EncRound(s, rk + 4);
    s = EncRound(s, rk + 8);
    rk += 8;
  }
  // With 10 rounds, the loop's four turns do eight rounds, this is the ninth and EncLast the
  // tenth, using the key at word 40.
  s = EncRound(s, rk + 4);
  rk += 8;
  return {EncLast(s.s0, s.s1, s.s2, s.s3, rk[0]), EncLast(s.s1, s.s2, s.s3, s.s0, rk[1]),
          EncLast(s.s2, s.s3, s.s0, s.s1, rk[2]), EncLast(s.s3, s.s0, s.s1, s.s2, rk[3])};
}

// InvShiftRows runs the other way: row n comes from the column n places back.
inline State DecRound(const State& s, const u32* rk) {
  return {Td0[B0(s.s0)] ^ Td1[B1(s.s3)] ^ Td2[B2(s.s2)] ^ Td3[B3(s.s1)] ^ rk[0],
          Td0[B0(s.s1)] ^ Td1[B1(s.s0)] ^ Td2[B2(s.s3)] ^ Td3[B3(s.s2)] ^ rk[1],
          Td0[B0(s.s2)] ^ Td1[B1(s.s1)] ^ Td2[B2(s.s0)] ^ Td3[B3(s.s3)] ^ rk[2],
          Td0[B0(s.s3)] ^ Td1[B1(s.s2)] ^ Td2[B2(s.s1)] ^ Td3[B3(s.s0)] ^ rk[3]};
}

inline u32 DecLast(u32 a, u32 b, u32 c, u32 d, u32 k) {
  // Every byte of a Td entry is already multiplied, so the last round reads the inverse S-box
  // itself.
  const auto& inv = kT.inv;
  return (u32{inv[B0(a)]} << 24) ^ (u32{inv[B1(b)]} << 16) ^ (u32{inv[B2(c)]} << 8) ^
         u32{inv[B3(d)]} ^ k;
}

// Expects a schedule that InvertSchedule has processed; the keys are then walked forwards just as
// in encryption.
inline State DecryptState(State s, const AesKey& ks) {
  const u32* rk = ks.rk;
  s.s0 ^= rk[0];
  s.s1 ^= rk[1];
  s.s2 ^= rk[2];
  s.s3 ^= rk[3];
  for (u32 r = ks.rounds / 2 - 1; r != 0; --r) {
    s = DecRound(s, rk + 4);
    s = DecRound(s, rk + 8);
    rk += 8;
  }
  s = DecRound(s, rk + 4);
  rk += 8;
  return {DecLast(s.s0, s.s3, s.s2, s.s1, rk[0]), DecLast(s.s1, s.s0, s.s3, s.s2, rk[1]),
          DecLast(s.s2, s.s1, s.s0, s.s3, rk[2]), DecLast(s.s3, s.s2, s.s1, s.s0, rk[3])};
}

inline State Xor(const State& a, const State& b) {
  return {a.s0 ^ b.s0, a.s1 ^ b.s1, a.s2 ^ b.s2, a.s3 ^ b.s3};
}

// Zero blocks do nothing. Each block is fully loaded before it is stored, so out may equal in.
void EcbEncrypt(const AesKey& ks, const u8* in, u32 blocks, u8* out) {
  OV_ON_CPU_PATH(kCpuAes, ov::AesCpuEcbEncrypt(ks, in, blocks, out));
  for (; blocks != 0; --blocks, in += 16, out += 16) Store(out, EncryptState(Load(in), ks));
}

void EcbDecrypt(const AesKey& ks, const u8* in, u32 blocks, u8* out) {
  OV_ON_CPU_PATH(kCpuAes, ov::AesCpuEcbDecrypt(ks, in, blocks, out));
  for (; blocks != 0; --blocks, in += 16, out += 16) Store(out, DecryptState(Load(in), ks));
}

void CbcEncrypt(const AesKey& ks, const u8* in, u32 blocks, u8* out, u8* chain) {
  OV_ON_CPU_PATH(kCpuAes, ov::AesCpuCbcEncrypt(ks, in, blocks, out, chain));
  State c = Load(chain);
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    c = EncryptState(Xor(Load(in), c), ks);
    Store(out, c);
  }
  // The last ciphertext block becomes the next call's chaining value; with zero blocks the chain
  // is unchanged.
  Store(chain, c);
}

// Each ciphertext block is read before its plaintext is written: works in place.
void CbcDecrypt(const AesKey& ks, const u8* in, u32 blocks, u8* out, u8* chain) {
  OV_ON_CPU_PATH(kCpuAes, ov::AesCpuCbcDecrypt(ks, in, blocks, out, chain));
  State c = Load(chain);
  for (; blocks != 0; --blocks, in += 16, out += 16) {
    const State x = Load(in);
    Store(out, Xor(DecryptState(x, ks), c));
    c = x;
  }
  Store(chain, c);
}

void XorBlock(u8* acc, const u8* in, u32 n) {
  for (u32 i = 0; i < n; ++i) acc[i] ^= in[i];
}

// The chain over whole blocks from the value in |mac|, which receives the last.
void CbcChain(const AesKey& ks, const u8* in, u32 blocks, u8* mac) {
  OV_ON_CPU_PATH(kCpuAes, ov::AesCpuCbcMac(ks, in, blocks, mac));
  State c = Load(mac);
  for (u32 i = 0; i < blocks; ++i) c = EncryptState(Xor(Load(in + 16 * i), c), ks);
  Store(mac, c);
}

// The CBC-MAC over the whole blocks of |in|; then, when |padTail|, the tail
// with 0x80 and zeros as one more block (for an empty tail when |padEmpty|).
void CbcMac(const AesKey& ks, u8* mac, const u8* in, u32 len, bool padTail, bool padEmpty) {
  const u32 whole = len / 16;
  CbcChain(ks, in, whole, mac);
  const u32 tail = len % 16;
  if (padTail && (tail != 0 || padEmpty)) {
    // XORing the tail and 0x80 straight into the MAC equals XORing a padded block, as the zero
    // bytes change nothing. For len 20, bytes 16-19 go into mac[0..3] and 0x80 into mac[4].
    XorBlock(mac, in + 16 * whole, tail);
    mac[tail] ^= 0x80;
    EcbEncrypt(ks, mac, 1, mac);
  }
}

// Runs fn with a schedule that lives only in this frame. For a bad key size fn is not called and
// ks was never filled.
template <typename Fn>
u32 WithKey(const u8* key, u32 bits, u32 decrypt, Fn fn) {
  AesKey ks;
  if (AesSetKey(key, &ks, bits, decrypt) != OV_OK) return OV_E_INVALID_PARAM;
  fn(ks);
  OvMemZero(&ks, sizeof ks);
  return OV_OK;
}

}  // namespace

u32 AesSetEncryptKey(const u8* key, u32 bits, AesKey* ks) {
  u32 rounds = 0;
  if (!RoundsForBits(bits, &rounds)) return OV_E_INVALID_PARAM;
  ExpandEncrypt(key, rounds, ks);
  return OV_OK;
}

// Inversion works on the finished encryption schedule, so expansion comes first.
u32 AesSetKey(const u8* key, AesKey* ks, u32 bits, u32 decrypt) {
  const u32 rc = AesSetEncryptKey(key, bits, ks);
  if (rc == OV_OK && decrypt != 0) InvertSchedule(ks);
  return rc;
}

void AesCryptBlock(u8* out, const u8* in, const AesKey* ks, u32 decrypt) {
  decrypt != 0 ? EcbDecrypt(*ks, in, 1, out) : EcbEncrypt(*ks, in, 1, out);
}

u32 AesEcbEncrypt(u8* out, const u8* in, u32 len, const u8* key, u32 bits) {
  return WithKey(key, bits, 0, [&](const AesKey& ks) { EcbEncrypt(ks, in, len / 16, out); });
}

u32 AesEcbDecrypt(u8* out, const u8* in, u32 len, const u8* key, u32 bits) {
  return WithKey(key, bits, 1, [&](const AesKey& ks) { EcbDecrypt(ks, in, len / 16, out); });
}

u32 AesCbcEncrypt(u8* out, const u8* in, u32 len, u8* chain, const u8* key, u32 bits) {
  return WithKey(key, bits, 0,
                 [&](const AesKey& ks) { CbcEncrypt(ks, in, len / 16, out, chain); });
}

u32 AesCbcDecrypt(u8* out, const u8* in, u32 len, u8* chain, const u8* key, u32 bits) {
  return WithKey(key, bits, 1,
                 [&](const AesKey& ks) { CbcDecrypt(ks, in, len / 16, out, chain); });
}

u32 AesCbcMac(u8* mac, const u8* in, u32 len, const u8* key, u32 pad, u32 bits) {
  return WithKey(key, bits, 0,
                 [&](const AesKey& ks) { CbcMac(ks, mac, in, len, pad == 1, true); });
}

u32 AesMac(u8* mac, const u8* in, u32 len, const u8* key, u32 bits, u32 mode) {
  u32 rounds = 0;
  // Checked before the length, so a bad key size is reported ahead of a partial block.
  if (!RoundsForBits(bits, &rounds)) return OV_E_INVALID_PARAM;
  if (mode == 2 && len % 16 != 0) return OV_E_GENERIC;
  return WithKey(key, bits, 0, [&](const AesKey& ks) {
    // Mode 0 pads even a whole number of blocks, mode 2 adds no padding, and other modes pad only
    // a partial tail. For len 32, mode 0 runs three blocks and mode 1 two.
    CbcMac(ks, mac, in, len, mode != 2, mode == 0);
  });
}

u32 AesCrypt(u32 id, u32 cbc, u32 decrypt, const u8* key, const u8* iv, const u8* in, u32 len,
             u8* out, u32* outLen) {
  if (in == nullptr || key == nullptr || out == nullptr) return OV_E_INVALID_PARAM;
  if (outLen == nullptr || len == 0 || len % 16 != 0) {
    OV_LOG_RESULT(OV_E_INVALID_PARAM);
    return OV_E_INVALID_PARAM;
  }
  // The chain is a local copy, so the caller's iv is not modified; a null iv means a zero chain.
  u8 chain[16] = {};
  if (iv != nullptr) OvMemCpy(chain, sizeof chain, iv, sizeof chain);
  u32 bits = 0;
  switch (id) {
    case 8: bits = 128; break;
    case 16: bits = 192; break;
    case 32: bits = 256; break;
    default: return OV_E_INVALID_PARAM;
  }
  if (cbc != 0) {
    decrypt != 0 ? AesCbcDecrypt(out, in, len, chain, key, bits)
                 : AesCbcEncrypt(out, in, len, chain, key, bits);
  } else {
    decrypt != 0 ? AesEcbDecrypt(out, in, len, key, bits) : AesEcbEncrypt(out, in, len, key, bits);
  }
  OvMemZero(chain, sizeof chain);
  *outLen = len;
  return OV_OK;
}
