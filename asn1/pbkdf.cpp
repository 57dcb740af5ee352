// PBKDF1 and PBKDF2 (RFC 8018), and the cap on iteration counts.
#include <atomic>

#include "asn1/pbkdf_internal.h"
#include "ovcommon/asn1/pkcs5.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/mac.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

// Read by every derivation on any thread.
std::atomic<u32> g_iterationCap{OV_PBE_DEFAULT_ITERATION_CAP};

// Digest-sized key material on the stack, wiped however the function leaves.
struct Block {
  u8 bytes[OV_HASH_MAX_DIGEST];
  ~Block() { OvMemZero(bytes, sizeof bytes); }
};

// A chaining value, wiped the same way.
struct State {
  u8 bytes[OV_HASH_MAX_STATE];
  ~State() { OvMemZero(bytes, sizeof bytes); }
};

// Overwrites a context's chaining value before it is freed: the keyed HMAC
// states stand for the password.
void Scrub(DigestContext* ctx) {
  // The import replaces the chaining value with zeros and the byte count with 0; a null context is
  // allowed, so cleanup can call this for a context that was not created.
  static const u8 kZero[OV_HASH_MAX_STATE] = {};
  if (ctx != nullptr) OvHashImportState(ctx, kZero, 0);
}

}  // namespace

// Returns the cap that was in force before, so a caller can put it back later; 0 restores the
// default. Relaxed order is enough because no other data is published through this value.
u32 OvPbeSetIterationCap(u32 cap) {
  return g_iterationCap.exchange(cap == 0 ? OV_PBE_DEFAULT_ITERATION_CAP : cap,
                                 std::memory_order_relaxed);
}

u32 OvPbeGetIterationCap(void) { return g_iterationCap.load(std::memory_order_relaxed); }

u32 OvPbeIterations(const char* func, u32 requested, u32* count) {
  // The cap is compared with the raw request, and on refusal *count is left unset, so callers must
  // check the result before using it.
  if (requested > OvPbeGetIterationCap()) {
    OV_LOG_FAILED(func, "the iteration count is over the cap");
    return OV_E_LENGTH;
  }
  *count = requested == 0 ? 1 : requested;
  return OV_OK;
}

u32 OvPbkdf1(u32 hashId, const u8* password, u32 pwLen, const u8* salt, u32 saltLen,
             u32 iterations, u8* out, u32 outLen) {
  if (out == nullptr || (password == nullptr && pwLen != 0) || (salt == nullptr && saltLen != 0))
    return OV_E_INVALID_PARAM;
  u32 digestLen = 0;
  u32 rc = OvHashGetSizesById(hashId, nullptr, nullptr, &digestLen);
  if (rc != OV_OK) return rc;
  // PBKDF1 yields one digest and cannot stretch it: with a 20-byte digest, 21 bytes of output are
  // refused.
  if (digestLen == 0 || outLen > digestLen) return OV_E_LENGTH;
  u32 count = 0;
  rc = OvPbeIterations("OvPbkdf1", iterations, &count);
  if (rc != OV_OK) return rc;
  static const u8 kNothing[1] = {};
  Block t;
  rc = OvHashConcat(hashId, password != nullptr ? password : kNothing, pwLen,
                    salt != nullptr ? salt : kNothing, saltLen, t.bytes);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  // The concatenated hash above was round 1, so the loop starts at 1: a count of 3 runs two more
  // digests, each in place over t.
  for (u32 i = 1; i < count; ++i) {
    if (OvHashDigest(hashId, t.bytes, digestLen, t.bytes) != digestLen) return OV_E_FAILED;
  }
  OvMemCpy(out, outLen, t.bytes, outLen);
  return OV_OK;
}

u32 OvPbkdf2(u32 hashId, const u8* password, u32 pwLen, const u8* salt, u32 saltLen,
             u32 iterations, u8* out, u32 outLen) {
  if (out == nullptr || (password == nullptr && pwLen != 0) || (salt == nullptr && saltLen != 0))
    return OV_E_INVALID_PARAM;
  u32 blockLen = 0, stateLen = 0, digestLen = 0;
  u32 rc = OvHashGetSizesById(hashId, &blockLen, &stateLen, &digestLen);
  if (rc != OV_OK) return rc;
  // The exported states go into fixed State buffers, so a digest with a larger state has to be
  // refused before the exports.
  if (digestLen == 0 || stateLen > OV_HASH_MAX_STATE) return OV_E_NOT_SUPPORTED;
  u32 count = 0;
  rc = OvPbeIterations("OvPbkdf2", iterations, &count);
  if (rc != OV_OK) return rc;

  HmacContext* hmac = nullptr;
  DigestContext* work = nullptr;
  State inner, outer;
  u32 innerCount = 0, outerCount = 0;
  // From here on errors travel in rc instead of returning early, because the cleanup at the end
  // must scrub and free both contexts.
  rc = OvHmacInit(hashId, nullptr, password, pwLen, &hmac);
  if (rc == OV_OK) rc = OvHashExportState(hmac->inner, inner.bytes, &innerCount);
  if (rc == OV_OK) rc = OvHashExportState(hmac->outer, outer.bytes, &outerCount);
  if (rc == OV_OK) rc = OvHashCreate(&work, nullptr, hashId);

  // One HMAC resumed from the keyed states: inner digest of the message,
  // then the outer digest of that.
  auto mac = [&](const u8* first, u32 firstLen, const u8* second, u32 secondLen, u8* result) {
    // Importing a keyed state also resets the context after the previous final, so one context
    // serves all rounds. The result may alias the first input, since that input is absorbed before
    // the result is written.
    u32 r = OvHashImportState(work, inner.bytes, innerCount);
    if (r == OV_OK) r = OvHashUpdate(work, first, firstLen);
    if (r == OV_OK && secondLen != 0) r = OvHashUpdate(work, second, secondLen);
    if (r == OV_OK) r = OvHashFinal(work, result);
    if (r == OV_OK) r = OvHashImportState(work, outer.bytes, outerCount);
    if (r == OV_OK) r = OvHashUpdate(work, result, digestLen);
    if (r == OV_OK) r = OvHashFinal(work, result);
    return r;
  };

  static const u8 kNothing[1] = {};
  Block u, t;
  for (u32 index = 1, done = 0; rc == OV_OK && done < outLen; ++index) {
    // The block index is appended to the salt as four big-endian bytes and starts at 1, so the
    // first block uses 00 00 00 01.
    const u8 be[4] = {static_cast<u8>(index >> 24), static_cast<u8>(index >> 16),
                      static_cast<u8>(index >> 8), static_cast<u8>(index)};
    rc = mac(saltLen != 0 ? salt : kNothing, saltLen, be, 4, u.bytes);
    OvMemCpy(t.bytes, sizeof t.bytes, u.bytes, digestLen);
    for (u32 j = 1; rc == OV_OK && j < count; ++j) {
      rc = mac(u.bytes, digestLen, nullptr, 0, u.bytes);
      for (u32 k = 0; k < digestLen; ++k) t.bytes[k] ^= u.bytes[k];
    }
    // The last block is cut to fit: 48 bytes from a 32-byte digest take 32, then 16.
    const u32 take = outLen - done < digestLen ? outLen - done : digestLen;
    if (rc == OV_OK) OvMemCpy(out + done, outLen - done, t.bytes, take);
    done += take;
  }
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    // Earlier blocks may already be in out when a later one fails, so the whole output is cleared.
    OvMemZero(out, outLen);
  }
  Scrub(work);
  if (work != nullptr) OvHashFree(work);
  if (hmac != nullptr) {
    Scrub(hmac->inner);
    Scrub(hmac->outer);
    OvHmacFree(hmac);
  }
  return rc;
}
