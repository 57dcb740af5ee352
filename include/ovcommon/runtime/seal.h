// The sealed time token: data followed by an enciphered block that holds a
// marker and the local time of sealing, accepted for 120 seconds.
//
// A token proves freshness only against those who lack the build's two
// markers (OV_SEAL_KEY_MARKER, OV_SEAL_BLOCK_MARKER): half of every key is
// the key marker and the other half comes from the data itself.
//
// Layout (32-bit little-endian integers): tag 17, n, the n data bytes,
// tag 34, m = 48, the 48 enciphered bytes.
#ifndef OVCOMMON_RUNTIME_SEAL_H
#define OVCOMMON_RUNTIME_SEAL_H

#include "ovcommon/runtime/types.h"

enum : u32 {
  OV_SEAL_MIN_DATA = 16,  // shortest data that can be sealed
  OV_SEAL_BLOCK_LEN = 48,
  OV_SEAL_OVERHEAD = 16 + OV_SEAL_BLOCK_LEN,  // message length = n + 64
  OV_SEAL_WINDOW = 120,   // seconds a token stays fresh
};

// Seals u4DataLen bytes (at least 16, below 2^31). pbOut NULL: *pu4Len
// receives the message length and the call returns 1. Otherwise *pu4Len is
// the capacity on entry and the message length on return. 0 for NULL data
// or length pointer, data too short, a capacity too small (*pu4Len left as
// it was) or a failed digest, cipher or time conversion.
u32 SealMessage(const u8* pbData, u32 u4DataLen, u8* pbOut, u32* pu4Len);

// True when the message is a genuine token sealed no more than 120 seconds
// ago and not in the future. Reads nothing outside the i4Len bytes.
bool CheckSealedMessage(const u8* pbMessage, i32 i4Len);

// Fills i4Count bytes with values 0 to 254 from the C library's rand. Not
// for keys or anything secret: rand is predictable. 0 for a NULL buffer,
// else 1 (a count below 1 writes nothing).
u32 FillRandBytes(void* pvBuf, i32 i4Count);

#endif
