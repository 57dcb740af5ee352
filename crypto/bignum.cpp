// Big-number helpers: one BN_CTX per call, one rule for results.
#include "ovcommon/crypto/bignum.h"

#include <climits>
#include <vector>

#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

// Frees the BN_CTX on every return path. BN_CTX_new can fail, so users test p before relying on
// it; BN_CTX_free accepts null.
struct Ctx {
  BN_CTX* p = BN_CTX_new();
  ~Ctx() { BN_CTX_free(p); }
};

// The caller's r, or a new number that Finish frees again on failure.
struct Result {
  // Null when BN_new failed, which callers test before any arithmetic.
  BIGNUM* r;
  bool owned;
  explicit Result(BIGNUM* given) : r(given != nullptr ? given : BN_new()), owned(given == nullptr) {}
  // On failure a number the caller passed in stays allocated and still belongs to the caller,
  // though its value may have changed. On success the caller owns the returned number, new or not.
  BIGNUM* Finish(bool ok) {
    if (ok) return r;
    if (owned) BN_free(r);
    return nullptr;
  }
};

}  // namespace

BIGNUM* BigNumNew() { return BN_new(); }

void BigNumFree(BIGNUM* a) { BN_free(a); }

// Reads big-endian bytes. With a null r, BN_bin2bn allocates the result. Empty input is refused
// instead of giving zero, and the upper limit keeps the cast to int from turning negative.
BIGNUM* BigNumFromBytes(const u8* pb, u32 u4Len, BIGNUM* r) {
  if (pb == nullptr || u4Len == 0 || u4Len > INT_MAX) return nullptr;
  return BN_bin2bn(pb, static_cast<int>(u4Len), r);
}

// Writes exactly u4Len big-endian bytes, padded with zeros on the left or cut to the low bytes.
// For 0x012345, a length of 4 gives 00 01 23 45 and a length of 2 gives 23 45. The sign is not
// written.
u32 BigNumToBytes(const BIGNUM* a, u8* pbOut, u32 u4Len) {
  const u32 have = static_cast<u32>(BN_num_bytes(a));
  OvMemZero(pbOut, u4Len);
  if (have > u4Len) {
    // Keep the low u4Len bytes.
    u8 stackBuf[4096];
    std::vector<u8> heap;
    u8* scratch = stackBuf;
    // Numbers of up to 32768 bits fit the stack buffer; only wider ones need the heap, whose
    // exception must not leave this function.
    if (have > sizeof stackBuf) {
      try {
        heap.resize(have);
      } catch (...) {
        return OV_E_NO_MEMORY;
      }
      scratch = heap.data();
    }
    BN_bn2bin(a, scratch);
    OvMemCpy(pbOut, u4Len, scratch + (have - u4Len), u4Len);
    // The scratch buffer held the whole number, including the bytes cut off, and the number may be
    // secret.
    OvMemZero(scratch, have);
    return OV_OK;
  }
  if (u4Len > INT_MAX) return OV_E_FAILED;
  return BN_bn2binpad(a, pbOut, static_cast<int>(u4Len)) == static_cast<int>(u4Len) ? OV_OK
                                                                                     : OV_E_FAILED;
}

i32 BigNumBits(const BIGNUM* a) { return BN_num_bits(a); }

// Rounds bits up to whole bytes: 9 bits give (9 + 7) / 8 = 2, and zero gives 0.
i32 BigNumBytes(const BIGNUM* a) { return (BN_num_bits(a) + 7) / 8; }

i32 BigNumIsZero(const BIGNUM* a) { return BN_is_zero(a); }

// Null sorts below every number and two nulls are equal. The result is exactly -1, 0 or 1.
i32 BigNumCompare(const BIGNUM* a, const BIGNUM* b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  const int c = BN_cmp(a, b);
  return (c > 0) - (c < 0);
}

BIGNUM* BigNumAdd(const BIGNUM* a, const BIGNUM* b, BIGNUM* r) {
  if (a == nullptr || b == nullptr) return nullptr;
  Result res(r);
  return res.Finish(res.r != nullptr && BN_add(res.r, a, b) == 1);
}

// Works in place and returns a itself, so the result must not be freed as a second number.
BIGNUM* BigNumAddWord(BIGNUM* a, u32 w) {
  if (a == nullptr || BN_add_word(a, w) != 1) return nullptr;
  return a;
}

BIGNUM* BigNumMul(const BIGNUM* a, const BIGNUM* b, BIGNUM* r) {
  if (a == nullptr || b == nullptr) return nullptr;
  Ctx ctx;
  Result res(r);
  return res.Finish(ctx.p != nullptr && res.r != nullptr && BN_mul(res.r, a, b, ctx.p) == 1);
}

// The remainder takes the sign of a, as BN_div defines it: -7 mod 5 gives -2. BigNumModSub uses
// BN_nnmod instead and never returns a negative value. A zero m makes the call fail.
BIGNUM* BigNumMod(const BIGNUM* a, const BIGNUM* m, BIGNUM* r) {
  if (a == nullptr || m == nullptr) return nullptr;
  Ctx ctx;
  Result res(r);
  return res.Finish(ctx.p != nullptr && res.r != nullptr &&
                    BN_div(nullptr, res.r, a, m, ctx.p) == 1);
}

// Both outputs are required and stay the caller's. The quotient is cut toward zero: -7 divided by
// 5 gives q = -1 and rem = -2.
u32 BigNumDiv(BIGNUM* q, BIGNUM* rem, const BIGNUM* a, const BIGNUM* d) {
  if (q == nullptr || rem == nullptr || a == nullptr || d == nullptr || BN_is_zero(d))
    return OV_E_INVALID_PARAM;
  Ctx ctx;
  if (ctx.p == nullptr) return OV_E_NO_MEMORY;
  return BN_div(q, rem, a, d, ctx.p) == 1 ? OV_OK : OV_E_FAILED;
}

BIGNUM* BigNumModAdd(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r) {
  if (a == nullptr || b == nullptr || m == nullptr) return nullptr;
  Ctx ctx;
  Result res(r);
  return res.Finish(ctx.p != nullptr && res.r != nullptr &&
                    BN_mod_add(res.r, a, b, m, ctx.p) == 1);
}

// The difference goes into its own number, so r may be the same object as m without overwriting
// the modulus before the reduction. For 3 - 5 modulo 7, diff is -2 and the result is 5.
BIGNUM* BigNumModSub(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r) {
  if (a == nullptr || b == nullptr || m == nullptr) return nullptr;
  Ctx ctx;
  Result res(r);
  BIGNUM* diff = BN_new();
  const bool ok = ctx.p != nullptr && res.r != nullptr && diff != nullptr &&
                  BN_sub(diff, a, b) == 1 && BN_nnmod(res.r, diff, m, ctx.p) == 1;
  BN_free(diff);
  return res.Finish(ok);
}

BIGNUM* BigNumModMul(const BIGNUM* a, const BIGNUM* b, const BIGNUM* m, BIGNUM* r) {
  if (a == nullptr || b == nullptr || m == nullptr) return nullptr;
  Ctx ctx;
  Result res(r);
  return res.Finish(ctx.p != nullptr && res.r != nullptr &&
                    BN_mod_mul(res.r, a, b, m, ctx.p) == 1);
}

BIGNUM* BigNumModExp(const BIGNUM* a, const BIGNUM* p, const BIGNUM* m, BIGNUM* r) {
  if (a == nullptr || p == nullptr || m == nullptr) return nullptr;
  Ctx ctx;
  Result res(r);
  return res.Finish(ctx.p != nullptr && res.r != nullptr &&
                    BN_mod_exp(res.r, a, p, m, ctx.p) == 1);
}

// Returns null when a and n share a factor, since no inverse exists then: 3 modulo 7 gives 5, but
// 2 modulo 4 fails.
BIGNUM* BigNumModInverse(const BIGNUM* a, const BIGNUM* n, BIGNUM* r) {
  if (a == nullptr || n == nullptr) return nullptr;
  Ctx ctx;
  Result res(r);
  return res.Finish(ctx.p != nullptr && res.r != nullptr &&
                    BN_mod_inverse(res.r, a, n, ctx.p) != nullptr);
}

// Finds g = gcd(a, b) and x, y with a x + b y = g. Dividing a and b by g makes them coprime, so a
// modular inverse yields x. For a = 12, b = 18: g = 6, a' = 2, b' = 3, x = 2 and y = (1 - 4) / 3 =
// -1, and 24 - 18 = 6. Only g may be null.
BIGNUM* BigNumExtGcd(const BIGNUM* a, const BIGNUM* b, BIGNUM* g, BIGNUM* x, BIGNUM* y) {
  if (a == nullptr || b == nullptr || x == nullptr || y == nullptr) return nullptr;
  Ctx ctx;
  Result res(g);
  if (ctx.p == nullptr || res.r == nullptr || BN_gcd(res.r, a, b, ctx.p) != 1)
    return res.Finish(false);
  if (BN_is_zero(b)) {
    // gcd(a, 0) = |a| = sign(a) a; the inverse modulo 0 does not exist.
    const bool ok = BN_set_word(x, BN_is_zero(a) ? 0 : 1) == 1 && BN_set_word(y, 0) == 1;
    if (ok && BN_is_negative(a)) BN_set_negative(x, 1);
    return res.Finish(ok);
  }
  BN_CTX_start(ctx.p);
  BIGNUM* a1 = BN_CTX_get(ctx.p);
  BIGNUM* b1 = BN_CTX_get(ctx.p);
  // Once BN_CTX_get fails, later calls on the same context return null too, so testing t also
  // covers a1 and b1.
  BIGNUM* t = BN_CTX_get(ctx.p);
  bool ok = t != nullptr && BN_div(a1, nullptr, a, res.r, ctx.p) == 1 &&
            BN_div(b1, nullptr, b, res.r, ctx.p) == 1;
  if (ok && BN_abs_is_word(b1, 1)) {
    // b = ±g: no inverse modulo 1, but x = 0 and y = b' give a x + b y = g.
    ok = BN_set_word(x, 0) == 1 && BN_copy(y, b1) != nullptr;
  } else if (ok) {
    // The quotients lose the caller's constant-time mark; keep it so the
    // inverse of a secret runs in constant time.
    if (BN_get_flags(a, BN_FLG_CONSTTIME) != 0 || BN_get_flags(b, BN_FLG_CONSTTIME) != 0) {
      BN_set_flags(a1, BN_FLG_CONSTTIME);
      BN_set_flags(b1, BN_FLG_CONSTTIME);
    }
    // x = a'^-1 mod b', then y = (1 - a' x) / b', an exact division.
    ok = BN_mod_inverse(x, a1, b1, ctx.p) != nullptr && BN_mul(t, a1, x, ctx.p) == 1 &&
         BN_one(y) == 1 && BN_sub(t, y, t) == 1 && BN_div(y, nullptr, t, b1, ctx.p) == 1;
  }
  // Closes the frame that holds a1, b1 and t. Code between BN_CTX_start and here must not return
  // early.
  BN_CTX_end(ctx.p);
  return res.Finish(ok);
}

// Subtracts like fixed-width unsigned arithmetic and reports the borrow. With a = 1, b = 2 and
// widths of 1 byte, the result is 1 + 256 - 2 = 255 and the borrow is 1.
BIGNUM* BigNumSubWrap(const BIGNUM* a, u32 u4AWidth, const BIGNUM* b, u32 u4BWidth, BIGNUM* r,
                      u8* pbBorrow) {
  if (a == nullptr || b == nullptr || pbBorrow == nullptr) return nullptr;
  Result res(r);
  if (res.r == nullptr) return nullptr;
  u32 w = u4AWidth > u4BWidth ? u4AWidth : u4BWidth;
  const u32 aBytes = static_cast<u32>(BN_num_bytes(a));
  const u32 bBytes = static_cast<u32>(BN_num_bytes(b));
  // The given widths are minimums. A number that needs more bytes widens w, so that 2^(8w) exceeds
  // both operands.
  if (aBytes > w) w = aBytes;
  if (bBytes > w) w = bBytes;
  *pbBorrow = 0;
  if (BN_cmp(a, b) >= 0) return res.Finish(BN_sub(res.r, a, b) == 1);
  // a + 2^(8w) - b lies in [0, 2^(8w)).
  BIGNUM* t = BN_dup(a);
  // Since a < 2^(8w), bit 8w is clear in t and setting it adds exactly 2^(8w). The check on w
  // keeps 8 * w within int.
  const bool ok = t != nullptr && w <= INT_MAX / 8 && BN_set_bit(t, static_cast<int>(8 * w)) == 1 &&
                  BN_sub(res.r, t, b) == 1;
  BN_free(t);
  if (ok) *pbBorrow = 1;
  return res.Finish(ok);
}
