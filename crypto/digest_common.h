// Buffering, padding and counter helpers shared by the digest cores.
#ifndef OVCOMMON_CRYPTO_DIGEST_COMMON_H
#define OVCOMMON_CRYPTO_DIGEST_COMMON_H

#include <openssl/crypto.h>

#include <cstring>

#include "crypto/byteorder.h"
#include "ovcommon/runtime/types.h"

namespace ov {

// Feeds data through a block buffer: a partial head completes the buffered
// block, every run of whole blocks goes to compress(pointer, block count) in
// one call straight from the caller's memory, and the tail waits in the
// buffer.
template <typename Count, typename Compress>
inline void FeedBlocks(u8* pbBuffer, Count& buffered, u64 block, const u8* p, u64 len,
                       Compress&& compress) {
  if (buffered != 0) {
    const u64 room = block - buffered;
    if (len < room) {
      memcpy(pbBuffer + buffered, p, len);
      buffered += static_cast<Count>(len);
      return;
    }
    memcpy(pbBuffer + buffered, p, room);
    compress(pbBuffer, 1);
    memset(pbBuffer, 0, block);  // no copy of earlier input lingers
    buffered = 0;
    p += room;
    len -= room;
  }
  if (len >= block) {
    const u64 blocks = len / block;
    compress(p, blocks);
    p += blocks * block;
    len -= blocks * block;
  }
  if (len != 0) memcpy(pbBuffer, p, len);
  buffered = static_cast<Count>(len);
}

// Writes the 0x80 terminator after the buffered bytes and zeros up to the
// length field (the last kLenBytes of the block), compressing one extra
// block when the terminator leaves no room for the field. Returns where the
// length field goes.
template <u32 kBlock, u32 kLenBytes, typename Compress>
inline u8* PadLastBlock(u8* pbBuffer, u32 buffered, Compress&& compress) {
  pbBuffer[buffered++] = 0x80;
  if (buffered > kBlock - kLenBytes) {
    memset(pbBuffer + buffered, 0, kBlock - buffered);
    compress(pbBuffer, 1);
    buffered = 0;
  }
  memset(pbBuffer + buffered, 0, kBlock - kLenBytes - buffered);
  return pbBuffer + kBlock - kLenBytes;
}

// The cores of 64-byte blocks with a 64-bit bit counter in two 32-bit words
// (MD5, SHA-1, SHA-224/256, RIPEMD-160) share their context field names.
template <auto kBlockFn, typename Ctx>
inline void Md32Update(Ctx* pCtx, const void* pvData, u64 u8Len) {
  if (u8Len == 0) return;
  const u32 lo = pCtx->u4CountLo + static_cast<u32>(u8Len << 3);
  if (lo < pCtx->u4CountLo) pCtx->u4CountHi++;
  pCtx->u4CountHi += static_cast<u32>(u8Len >> 29);
  pCtx->u4CountLo = lo;
  FeedBlocks(pCtx->abBuffer, pCtx->u4Buffered, 64, static_cast<const u8*>(pvData), u8Len,
             [pCtx](const u8* p, u64 n) { kBlockFn(pCtx, p, n); });
}

// Pads, appends the bit counter (high word first for the big-endian
// members, low word first for the little-endian ones) and compresses.
template <auto kBlockFn, bool kBigEndian, typename Ctx>
inline void Md32Finish(Ctx* pCtx) {
  auto compress = [pCtx](const u8* p, u64 n) { kBlockFn(pCtx, p, n); };
  u8* pbLen = PadLastBlock<64, 8>(pCtx->abBuffer, pCtx->u4Buffered, compress);
  if (kBigEndian) {
    StoreBe32(pbLen, pCtx->u4CountHi);
    StoreBe32(pbLen + 4, pCtx->u4CountLo);
  } else {
    StoreLe32(pbLen, pCtx->u4CountLo);
    StoreLe32(pbLen + 4, pCtx->u4CountHi);
  }
  compress(pCtx->abBuffer, 1);
  pCtx->u4Buffered = 0;
  OPENSSL_cleanse(pCtx->abBuffer, sizeof(pCtx->abBuffer));
}

template <bool kBigEndian>
inline void StoreWords32(u8* pbOut, const u32* pu4Words, u32 count) {
  for (u32 i = 0; i < count; i++) {
    if (kBigEndian) {
      StoreBe32(pbOut + 4 * i, pu4Words[i]);
    } else {
      StoreLe32(pbOut + 4 * i, pu4Words[i]);
    }
  }
}

template <bool kBigEndian>
inline void LoadWords32(u32* pu4Words, const u8* pbIn, u32 count) {
  for (u32 i = 0; i < count; i++) pu4Words[i] = kBigEndian ? LoadBe32(pbIn + 4 * i) : LoadLe32(pbIn + 4 * i);
}

// Bytes passed in so far, modulo 2^32.
template <typename Ctx>
inline u64 Md32ByteCount(const Ctx* pCtx) {
  return static_cast<u32>((pCtx->u4CountHi << 29) | (pCtx->u4CountLo >> 3));
}

// Writes the chaining words and the byte count; the caller reinitialises.
template <bool kBigEndian, typename Ctx>
inline void Md32Export(const Ctx* pCtx, u8* pbState, u64* pu8Count) {
  constexpr u32 kWords = sizeof(pCtx->au4State) / 4;
  StoreWords32<kBigEndian>(pbState, pCtx->au4State, kWords);
  if (pu8Count != nullptr) *pu8Count = Md32ByteCount(pCtx);
}

template <bool kBigEndian, typename Ctx>
inline void Md32Import(Ctx* pCtx, const u8* pbState, u64 u8Count) {
  constexpr u32 kWords = sizeof(pCtx->au4State) / 4;
  memset(pCtx->abBuffer, 0, sizeof(pCtx->abBuffer));
  pCtx->u4Buffered = 0;
  pCtx->u4CountLo = static_cast<u32>(u8Count << 3);
  pCtx->u4CountHi = static_cast<u32>(u8Count >> 29);
  LoadWords32<kBigEndian>(pCtx->au4State, pbState, kWords);
}

}  // namespace ov

#endif
