// Byte-order loads, stores and rotations for the crypto code. Loads and
// stores go through memcpy, so any alignment works and compilers emit one
// move (plus a byte swap where the orders differ).
#ifndef OVCOMMON_CRYPTO_BYTEORDER_H
#define OVCOMMON_CRYPTO_BYTEORDER_H

#include <bit>
#include <cstring>

#include "ovcommon/runtime/types.h"

namespace ov {

inline constexpr bool kLittleEndian = std::endian::native == std::endian::little;

inline u32 LoadLe32(const u8* p) {
  u32 v;
  memcpy(&v, p, 4);
  return kLittleEndian ? v : __builtin_bswap32(v);
}
inline u32 LoadBe32(const u8* p) {
  u32 v;
  memcpy(&v, p, 4);
  return kLittleEndian ? __builtin_bswap32(v) : v;
}
inline u64 LoadLe64(const u8* p) {
  u64 v;
  memcpy(&v, p, 8);
  return kLittleEndian ? v : __builtin_bswap64(v);
}
inline u64 LoadBe64(const u8* p) {
  u64 v;
  memcpy(&v, p, 8);
  return kLittleEndian ? __builtin_bswap64(v) : v;
}

inline void StoreLe32(u8* p, u32 v) {
  if (!kLittleEndian) v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}
inline void StoreBe32(u8* p, u32 v) {
  if (kLittleEndian) v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}
inline void StoreLe64(u8* p, u64 v) {
  if (!kLittleEndian) v = __builtin_bswap64(v);
  memcpy(p, &v, 8);
}
inline void StoreBe64(u8* p, u64 v) {
  if (kLittleEndian) v = __builtin_bswap64(v);
  memcpy(p, &v, 8);
}

inline constexpr u32 Rotl32(u32 v, int n) { return std::rotl(v, n); }
inline constexpr u32 Rotr32(u32 v, int n) { return std::rotr(v, n); }
inline constexpr u64 Rotl64(u64 v, int n) { return std::rotl(v, n); }
inline constexpr u64 Rotr64(u64 v, int n) { return std::rotr(v, n); }

}  // namespace ov

#endif
