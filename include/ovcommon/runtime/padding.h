// Block padding, selected by a mode number.
#ifndef OVCOMMON_RUNTIME_PADDING_H
#define OVCOMMON_RUNTIME_PADDING_H

#include "ovcommon/runtime/types.h"

enum : u32 {
  OV_PAD_ZERO = 0,    // zero bytes, then the data: one block (raw RSA input)
  OV_PAD_PKCS1_T1 = 1, // 00 01 FF.. 00 data: one block (signatures)
  OV_PAD_PKCS1_T2 = 2, // 00 02 random non-zero.. 00 data: one block (encryption)
  OV_PAD_PKCS5 = 5,   // data, then p bytes of value p (PKCS#5 / PKCS#7)
  OV_PAD_T9 = 9,      // as type 1 with the mode byte 9
  OV_PAD_ISO7816 = 128, // data, 0x80, zeros up to the next block multiple
};

// Pads u4InLen bytes. For modes 0, 1, 2 and 9 u4Block is the whole padded
// length (the modulus length); the output needs u4Block bytes there and
// u4InLen + u4Block bytes for modes 5 and 128. pvOut may be NULL (only the
// length is produced) or pvIn; pu4OutLen may be NULL. 0xE0600007 for a
// length or block the mode does not allow, 0xE0600018 when the random
// bytes of mode 2 cannot be drawn.
u32 OvPaddingAdd(const void* pvIn, u32 u4InLen, u32 u4Mode, u32 u4Block, void* pvOut, u32* pu4OutLen);
// Removes the padding; the output needs u4InLen bytes and may be pvIn.
// 0xE0600007 for a length the mode does not allow, 0xE0600003 for padding
// that does not decode. Mode 128 hands the result out size-negotiated
// (0xE0600005 with the needed length when *pu4OutLen is short).
u32 OvPaddingRemove(const void* pvIn, u32 u4InLen, u32 u4Mode, u32 u4Block, void* pvOut, u32* pu4OutLen);

#endif
