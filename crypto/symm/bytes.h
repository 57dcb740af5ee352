// Word loads and stores shared by the cipher cores.
#ifndef OVCOMMON_CRYPTO_SYMM_BYTES_H
#define OVCOMMON_CRYPTO_SYMM_BYTES_H

#include <bit>
#include <cstring>

#include "ovcommon/runtime/types.h"

namespace ov::symm {

// Reads and writes integers at any byte address through memcpy, which avoids alignment faults,
// swapping bytes where the host's order differs from the one in the function's name.
inline u32 LoadBe32(const u8* p) {
  u32 v;
  memcpy(&v, p, 4);
  return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
}

inline void StoreBe32(u8* p, u32 v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}

inline u32 LoadLe32(const u8* p) {
  u32 v;
  memcpy(&v, p, 4);
  return std::endian::native == std::endian::little ? v : __builtin_bswap32(v);
}

inline void StoreLe32(u8* p, u32 v) {
  if constexpr (std::endian::native != std::endian::little) v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}

// Uses the host's byte order, so the number differs between hosts, though Store64 puts the same
// bytes back.
inline u64 Load64(const u8* p) {
  u64 v;
  memcpy(&v, p, 8);
  return v;
}

inline void Store64(u8* p, u64 v) { memcpy(p, &v, 8); }

}  // namespace ov::symm

#endif
