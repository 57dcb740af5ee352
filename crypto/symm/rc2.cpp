/*
 * Implements RC2 on 8-byte blocks. Rc2SetKey must run first: it expands the key into 64 schedule
 * words, each a 16-bit value in a u32 slot, which the block functions only read. The ECB and CBC
 * calls check their arguments through CheckMode and pass blocks to the block functions as
 * little-endian words. No padding is added or removed, and no chaining state outlives a call.
 */
#include "ovcommon/crypto/rc2.h"

#include <bit>

#include "crypto/byteorder.h"
#include "ovcommon/runtime/result.h"

namespace {

using ov::LoadLe32;
using ov::StoreLe32;

constexpr u8 kPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};

// 256 one-byte entries without a repeat must cover every value from 0 to 255, so a duplicated
// table entry stops the build. Two swapped entries would still pass.
constexpr bool IsPermutation(const u8* t) {
  bool seen[256] = {};
  for (int i = 0; i < 256; ++i) {
    if (seen[t[i]]) return false;
    seen[t[i]] = true;
  }
  return true;
}
static_assert(IsPermutation(kPiTable));

// The operand is promoted to int, so the cast has to drop the bits above 15: 0x8001 rotated left
// by 1 gives 0x10003, stored as 0x0003.
inline u16 Rotl16(u16 x, int n) { return static_cast<u16>((x << n) | (x >> (16 - n))); }
inline u16 Rotr16(u16 x, int n) { return static_cast<u16>((x >> n) | (x << (16 - n))); }

constexpr int kRot[4] = {1, 2, 3, 5};

u32 CheckMode(const u32* ks, const u8* in, u32 len, const u8* out) {
  if (ks == nullptr || in == nullptr || out == nullptr || len == 0 || len % 8 != 0) {
    return OV_E_INVALID_PARAM;
  }
  return OV_OK;
}

}  // namespace

u32 Rc2SetKey(const u8* key, u32 keyLen, u32* ks) {
  if (keyLen < 1 || key == nullptr || ks == nullptr) return OV_E_INVALID_PARAM;
  // L[0..127] is built in the first 128 bytes of the schedule, then widened
  // into the words from the last one backwards so no byte is read after it
  // has been overwritten.
  u8* l = reinterpret_cast<u8*>(ks);
  // Key bytes past the 128th are ignored. The effective key length is not a parameter; it follows
  // t as 8 * t bits.
  const u32 t = keyLen < 128 ? keyLen : 128;
  for (u32 i = 0; i < t; ++i) l[i] = key[i];
  for (u32 i = t; i < 128; ++i) l[i] = kPiTable[static_cast<u8>(l[i - 1] + l[i - t])];
  // With a 16-byte key, l[112] is substituted here, then l[111] down to l[0] are recomputed from
  // their right neighbour, already replaced, and the byte 16 places on. A 128-byte key skips the
  // loops before and after, so only l[0] changes.
  l[128 - t] = kPiTable[l[128 - t]];
  for (u32 i = 128 - t; i-- > 0;) l[i] = kPiTable[l[i + 1] ^ l[i + t]];
  for (int i = 63; i >= 0; --i) ks[i] = l[2 * i] | (u32{l[2 * i + 1]} << 8);
  return OV_OK;
}

void Rc2EncryptBlock(u32* block, const u32* ks) {
  u16 r[4] = {static_cast<u16>(block[0]), static_cast<u16>(block[0] >> 16),
              static_cast<u16>(block[1]), static_cast<u16>(block[1] >> 16)};
  int j = 0;
  auto mix = [&] {
    for (int i = 0; i < 4; ++i) {
      const u16 a = r[(i + 3) & 3], b = r[(i + 2) & 3], c = r[(i + 1) & 3];
      // Sixteen mixing rounds of four steps use ks[0] to ks[63] once each. The bits of a choose
      // between b and c, and the cast keeps the sum modulo 65536.
      r[i] = static_cast<u16>(r[i] + ks[j++] + (a & b) + (~a & c));
      r[i] = Rotl16(r[i], kRot[i]);
    }
  };
  auto mash = [&] {
    // Masking with 63 keeps the index inside the 64 schedule words; j does not move.
    for (int i = 0; i < 4; ++i) r[i] = static_cast<u16>(r[i] + ks[r[(i + 3) & 3] & 63]);
  };
  for (int n = 0; n < 5; ++n) mix();
  mash();
  for (int n = 0; n < 6; ++n) mix();
  mash();
  for (int n = 0; n < 5; ++n) mix();
  block[0] = r[0] | (u32{r[1]} << 16);
  block[1] = r[2] | (u32{r[3]} << 16);
}

void Rc2DecryptBlock(u32* block, const u32* ks) {
  u16 r[4] = {static_cast<u16>(block[0]), static_cast<u16>(block[0] >> 16),
              static_cast<u16>(block[1]), static_cast<u16>(block[1] >> 16)};
  int j = 63;
  // Undoes mix backwards: r[3] to r[0], ks[63] downwards, rotation before subtraction. When r[i]
  // is restored, the other three words hold what mix saw, so a, b and c match.
  auto unmix = [&] {
    for (int i = 3; i >= 0; --i) {
      const u16 a = r[(i + 3) & 3], b = r[(i + 2) & 3], c = r[(i + 1) & 3];
      r[i] = Rotr16(r[i], kRot[i]);
      r[i] = static_cast<u16>(r[i] - ks[j--] - (a & b) - (~a & c));
    }
  };
  auto unmash = [&] {
    for (int i = 3; i >= 0; --i) r[i] = static_cast<u16>(r[i] - ks[r[(i + 3) & 3] & 63]);
  };
  for (int n = 0; n < 5; ++n) unmix();
  unmash();
  for (int n = 0; n < 6; ++n) unmix();
  unmash();
  for (int n = 0; n < 5; ++n) unmix();
  block[0] = r[0] | (u32{r[1]} << 16);
  block[1] = r[2] | (u32{r[3]} << 16);
}

void Rc2ProcessBlock(const u8* in, u8* out, const u32* ks, Rc2BlockFunction fn) {
  // Both halves are loaded before anything is stored, so out may equal in.
  u32 w[2] = {LoadLe32(in), LoadLe32(in + 4)};
  fn(w, ks);
  StoreLe32(out, w[0]);
  StoreLe32(out + 4, w[1]);
}

u32 Rc2EcbEncrypt(const u32* ks, const u8* in, u32 len, u8* out) {
  const u32 rc = CheckMode(ks, in, len, out);
  if (rc != OV_OK) return rc;
  for (u32 i = 0; i < len; i += 8) Rc2ProcessBlock(in + i, out + i, ks, Rc2EncryptBlock);
  return OV_OK;
}

u32 Rc2EcbDecrypt(const u32* ks, const u8* in, u32 len, u8* out) {
  const u32 rc = CheckMode(ks, in, len, out);
  if (rc != OV_OK) return rc;
  for (u32 i = 0; i < len; i += 8) Rc2ProcessBlock(in + i, out + i, ks, Rc2DecryptBlock);
  return OV_OK;
}

u32 Rc2CbcEncrypt(const u32* ks, const u8* in, u32 len, const u8* iv, u8* out) {
  const u32 rc = CheckMode(ks, in, len, out);
  if (rc != OV_OK) return rc;
  u32 c[2] = {0, 0};
  // A null iv means an all-zero starting block. The iv is not updated, so continuing a message in
  // another call means passing the last ciphertext block as iv.
  if (iv != nullptr) {
    c[0] = LoadLe32(iv);
    c[1] = LoadLe32(iv + 4);
  }
  for (u32 i = 0; i < len; i += 8) {
    c[0] ^= LoadLe32(in + i);
    c[1] ^= LoadLe32(in + i + 4);
    Rc2EncryptBlock(c, ks);
    StoreLe32(out + i, c[0]);
    StoreLe32(out + i + 4, c[1]);
  }
  return OV_OK;
}

u32 Rc2CbcDecrypt(const u32* ks, const u8* in, u32 len, const u8* iv, u8* out) {
  const u32 rc = CheckMode(ks, in, len, out);
  if (rc != OV_OK) return rc;
  u32 c[2] = {0, 0};
  if (iv != nullptr) {
    c[0] = LoadLe32(iv);
    c[1] = LoadLe32(iv + 4);
  }
  for (u32 i = 0; i < len; i += 8) {
    // The ciphertext is kept because it chains into the next block, and storing the plaintext
    // overwrites it when out equals in.
    const u32 x[2] = {LoadLe32(in + i), LoadLe32(in + i + 4)};
    u32 p[2] = {x[0], x[1]};
    Rc2DecryptBlock(p, ks);
    StoreLe32(out + i, p[0] ^ c[0]);
    StoreLe32(out + i + 4, p[1] ^ c[1]);
    c[0] = x[0];
    c[1] = x[1];
  }
  return OV_OK;
}
