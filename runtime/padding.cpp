#include "ovcommon/runtime/padding.h"

#include <cstring>

#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"
#include "runtime/random_internal.h"

namespace {

bool IsPkcs1Mode(u32 mode) { return mode == OV_PAD_PKCS1_T1 || mode == OV_PAD_PKCS1_T2 || mode == OV_PAD_T9; }

// Moves the data into place; input and output may be the same buffer.
void PlaceData(u8* out, u32 at, const void* in, u32 n) {
  if (n > 0 && out + at != in) memmove(out + at, in, n);
}

// Length of a block-padded result; false when it does not fit in 32 bits.
bool PaddedLength(u32 n, u32 pad, u32* len) {
  if (n > UINT32_MAX - pad) return false;
  *len = n + pad;
  return true;
}

u32 Store(u32* pLen, u32 len) {
  if (pLen != nullptr) *pLen = len;
  return OV_OK;
}

}  // namespace

u32 OvPaddingAdd(const void* pvIn, u32 u4InLen, u32 u4Mode, u32 u4Block, void* pvOut, u32* pu4OutLen) {
  if ((u4InLen > 0 && pvIn == nullptr) || u4Block == 0) return OV_E_INVALID_PARAM;
  u8* out = static_cast<u8*>(pvOut);
  const u32 n = u4InLen;

  if (u4Mode == OV_PAD_ZERO) {
    if (n > u4Block) return OV_E_INVALID_PARAM;
    if (out != nullptr) {
      PlaceData(out, u4Block - n, pvIn, n);
      memset(out, 0, u4Block - n);
    }
    return Store(pu4OutLen, u4Block);
  }

  if (IsPkcs1Mode(u4Mode)) {
    if (u4Block <= 3 || n == 0 || n > u4Block - 3) return OV_E_INVALID_PARAM;
    if (out != nullptr) {
      const u32 ps = u4Block - n - 3;
      PlaceData(out, u4Block - n, pvIn, n);
      out[0] = 0x00;
      out[1] = static_cast<u8>(u4Mode);
      if (u4Mode == OV_PAD_PKCS1_T2) {
        // A zero in the run would end it early and corrupt the block.
        if (ps > 0 && OvRandomNonZeroFill(out + 2, ps) != OV_OK) return OV_E_RANDOM;
      } else {
        memset(out + 2, 0xFF, ps);
      }
      out[u4Block - n - 1] = 0x00;
    }
    return Store(pu4OutLen, u4Block);
  }

  u32 pad = 0;
  if (u4Mode == OV_PAD_PKCS5) {
    if (u4Block > 256) return OV_E_INVALID_PARAM;
    pad = u4Block - n % u4Block;
  } else if (u4Mode == OV_PAD_ISO7816) {
    const u32 r = n % u4Block;
    pad = r != 0 ? u4Block - r : (n > 0 ? 0 : u4Block);
  } else {
    return OV_E_INVALID_PARAM;
  }
  u32 len = 0;
  if (!PaddedLength(n, pad, &len)) return OV_E_INVALID_PARAM;
  if (out != nullptr) {
    PlaceData(out, 0, pvIn, n);
    if (u4Mode == OV_PAD_PKCS5) {
      memset(out + n, static_cast<u8>(pad), pad);  // p = 256 writes zeros
    } else if (pad > 0) {
      out[n] = 0x80;
      memset(out + n + 1, 0, pad - 1);
    }
  }
  return Store(pu4OutLen, len);
}

u32 OvPaddingRemove(const void* pvIn, u32 u4InLen, u32 u4Mode, u32 u4Block, void* pvOut, u32* pu4OutLen) {
  if (u4InLen == 0 || pvIn == nullptr || u4Block == 0) return OV_E_INVALID_PARAM;
  const u8* in = static_cast<const u8*>(pvIn);
  u8* out = static_cast<u8*>(pvOut);
  const u32 n = u4InLen;

  // The data is in[from, n) for every mode but 128.
  u32 from = 0;
  if (u4Mode == OV_PAD_ZERO) {
    if (n != u4Block) return OV_E_INVALID_PARAM;
    while (from < n && in[from] == 0) from++;
  } else if (IsPkcs1Mode(u4Mode)) {
    if (u4Block < 4 || n != u4Block) return OV_E_INVALID_PARAM;
    if (in[0] != 0x00 || in[1] != u4Mode) return OV_E_FAILED;
    u32 i = 2;
    if (u4Mode == OV_PAD_PKCS1_T2) {
      while (i <= n - 2 && in[i] != 0x00) i++;
      if (i > n - 2) return OV_E_FAILED;
    } else {
      while (i < n - 2 && in[i] == 0xFF) i++;
      if (in[i] != 0x00) return OV_E_FAILED;
    }
    from = i + 1;
  } else if (u4Mode == OV_PAD_PKCS5) {
    if (n % u4Block != 0) return OV_E_INVALID_PARAM;
    const u32 p = in[n - 1];
    if (p == 0 || p > n || p > u4Block) return OV_E_FAILED;
    for (u32 i = n - p; i < n; i++) {
      if (in[i] != p) return OV_E_FAILED;
    }
    if (out != nullptr) PlaceData(out, 0, in, n - p);
    return Store(pu4OutLen, n - p);
  } else if (u4Mode == OV_PAD_ISO7816) {
    if (n % u4Block != 0) return OV_E_INVALID_PARAM;
    u32 zeros = 0;
    while (zeros < n && in[n - 1 - zeros] == 0) zeros++;
    if (zeros > u4Block || zeros == n) return OV_E_FAILED;
    // Without the marker the input is not padded: it is returned whole.
    const u32 len = in[n - zeros - 1] == 0x80 ? n - zeros - 1 : n;
    return OvCopyOut(in, len, out, pu4OutLen);
  } else {
    return OV_E_INVALID_PARAM;
  }

  if (out != nullptr && n > from && out != in + from) memmove(out, in + from, n - from);
  return Store(pu4OutLen, n - from);
}
