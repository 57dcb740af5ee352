// A growable heap byte buffer that keeps two zero bytes behind its data (so
// collected text is always NUL-terminated, narrow or wide) and counts its
// appends (so it can serve as a list of records).
#ifndef OVCOMMON_RUNTIME_BYTEARRAY_H
#define OVCOMMON_RUNTIME_BYTEARRAY_H

#include "ovcommon/runtime/result.h"

struct ByteArray {
  u8* data;     // capacity + 2 bytes; NULL until the first append
  u32 capacity; // bytes usable for data
  u32 length;   // bytes held; data[length] and data[length + 1] are 0
  u32 growStep; // remembered growth step, at most 4096
  u32 count;    // appends not undone by a removal
};

// Allocates an empty array into *ppArray.
u32 OvArrayCreate(ByteArray** ppArray);
// OvArrayCreate unless *ppArray is already set.
u32 OvArrayEnsure(ByteArray** ppArray);
// Appends n bytes (n may be 0) and counts one append. On failure the array
// is unchanged; 0xE0600004 when the size would pass 32 bits.
u32 OvArrayAppend(ByteArray* pArray, const void* pvSrc, u32 n);
u8* OvArrayGetData(const ByteArray* pArray);
u32 OvArrayGetLength(const ByteArray* pArray);
u32 OvArrayGetCount(const ByteArray* pArray);
// Zeroes the data, sets length and count to 0; keeps the block.
u32 OvArrayClear(ByteArray* pArray);
// Removes n bytes at u4Offset; the range must lie within the data.
u32 OvArrayDelete(ByteArray* pArray, u32 u4Offset, u32 n);
// Removes one record of n bytes starting at pvPos within the data:
// 0xE060001C for a NULL array, 0xE0600008 with no appends, 0xE0600007 for
// a range outside the data.
u32 OvArrayRemoveAt(ByteArray* pArray, const void* pvPos, u32 n);
// Moves the first n bytes to pvOut and removes them as one record; codes
// as OvArrayRemoveAt.
u32 OvArrayPopFront(ByteArray* pArray, void* pvOut, u32 n);
// Releases the block and the object (NULL: 0).
u32 OvArrayFree(ByteArray* pArray);
// OvArrayFree of *ppArray, then clears the pointer.
u32 OvArrayDestroy(ByteArray** ppArray);

#endif
