// Big-number helpers over libcrypto's BIGNUM, so that callers never handle
// a BN_CTX: each call that needs one makes and frees its own.
//
// Arithmetic members take an optional result r last: given, the result is
// written into r and r is returned; NULL, a new number is returned (free it
// with BigNumFree). They return NULL for a missing operand, an allocation
// failure or a failed operation (a number they allocated is freed again).
// Byte forms are big-endian and unsigned.
#ifndef OVCOMMON_CRYPTO_BIGNUM_H
#define OVCOMMON_CRYPTO_BIGNUM_H

#include <openssl/bn.h>

#include "ovcommon/runtime/types.h"

BIGNUM* BigNumNew();
void BigNumFree(BIGNUM* a);
// NULL for length 0 or missing bytes.
BIGNUM* BigNumFromBytes(const u8* pb, u32 u4Len, BIGNUM* r);
// Exactly u4Len bytes: left-padded with zeros, or the low u4Len bytes of a
// longer number (a mod 2^(8 len)). OV_E_NO_MEMORY, OV_E_FAILED.
u32 BigNumToBytes(const BIGNUM* a, u8* pbOut, u32 u4Len);
i32 BigNumBits(const BIGNUM* a);
i32 BigNumBytes(const BIGNUM* a);
i32 BigNumIsZero(const BIGNUM* a);
// -1, 0 or 1; a missing number is below every number.
i32 BigNumCompare(const BIGNUM* a, const BIGNUM* b);

BIGNUM* BigNumAdd(const BIGNUM* a, const BIGNUM* b, BIGNUM* r);
// a += w; returns a.
BIGNUM* BigNumAddWord(BIGNUM* a, u32 w);
BIGNUM* BigNumMul(const BIGNUM* a, const BIGNUM* b, BIGNUM* r);
// Remainder of a / m, with the sign of a.
BIGNUM* BigNumMod(const BIGNUM* a, const BIGNUM* m, BIGNUM* r);
// OV_E_INVALID_PARAM for a missing argument or d = 0, OV_E_NO_MEMORY,
// OV_E_FAILED.
u32 BigNumDiv(BIGNUM* q, BIGNUM* rem, const BIGNUM* a, const BIGNUM* d);
BIGNUM* BigNumModAdd(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r);
// (a - b) mod m, non-negative.
BIGNUM* BigNumModSub(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r);
BIGNUM* BigNumModMul(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r);
BIGNUM* BigNumModExp(const BIGNUM* a, const BIGNUM* p, const BIGNUM* m, BIGNUM* r);
// NULL when a has no inverse modulo n.
BIGNUM* BigNumModInverse(const BIGNUM* a, const BIGNUM* n, BIGNUM* r);
// g = gcd(a, b) (into g, or new when g is NULL) with a x + b y = g; x and y
// must be given. b = 0 gives x = sign(a), y = 0; b dividing a gives x = 0,
// y = b/g.
BIGNUM* BigNumExtGcd(const BIGNUM* a, const BIGNUM* b, BIGNUM* g, BIGNUM* x, BIGNUM* y);
// a - b in w-byte arithmetic, w the largest of both widths and both byte
// lengths: *pbBorrow = 1 and r = a - b + 2^(8w) when a < b.
BIGNUM* BigNumSubWrap(const BIGNUM* a, u32 u4AWidth, const BIGNUM* b, u32 u4BWidth, BIGNUM* r,
                      u8* pbBorrow);

#endif
