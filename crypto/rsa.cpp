// RSA keys and raw operations: byte strings in, one libcrypto RSA object
// per call, raw RSA_NO_PADDING operations, byte strings out.
#include "ovcommon/crypto/rsa.h"

#include <openssl/crypto.h>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

// Accepts moduli of 1024, 2048 and 4096 bits, given in bytes. The front functions check with it;
// the Tiny routines below do not.
bool ValidModBytes(u32 m) { return m == 128 || m == 256 || m == 512; }

// Reads a big-endian number. NULL means either too long or out of memory, and a zero length gives
// the number 0. The limit also keeps the cast to int in range.
BIGNUM* Num(const u8* pb, u32 len) {
  if (len > OV_RSA_MAX_MOD_BYTES) return nullptr;
  return BN_bin2bn(pb, static_cast<int>(len), nullptr);
}

BIGNUM* Word(u32 w) {
  BIGNUM* bn = BN_new();
  if (bn != nullptr && BN_set_word(bn, w) != 1) {
    BN_free(bn);
    return nullptr;
  }
  return bn;
}

// The numbers of one key, handed over to the RSA object or cleared.
struct Parts {
  // Members start as NULL so that the destructor can run after a partial fill; BN_free and
  // BN_clear_free accept NULL.
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  BIGNUM* d = nullptr;
  BIGNUM* p = nullptr;
  BIGNUM* q = nullptr;
  BIGNUM* dmp1 = nullptr;
  BIGNUM* dmq1 = nullptr;
  BIGNUM* iqmp = nullptr;
  ~Parts() {
    BN_free(n);
    BN_free(e);
    // From here on the numbers are secret and are wiped as they are freed. The modulus and e above
    // are public.
    BN_clear_free(d);
    BN_clear_free(p);
    BN_clear_free(q);
    BN_clear_free(dmp1);
    BN_clear_free(dmq1);
    BN_clear_free(iqmp);
  }
  // NULL when a number that the form needs is missing (not allocated).
  RSA* Build(bool withD, bool withCrt) {
    // Callers fill the members without checking them, so a failed Num or Word ends here as a NULL
    // key.
    if (n == nullptr || e == nullptr || (withD && d == nullptr)) return nullptr;
    if (withCrt && (p == nullptr || q == nullptr || dmp1 == nullptr || dmq1 == nullptr ||
                    iqmp == nullptr))
      return nullptr;
    RSA* rsa = RSA_new();
    if (rsa == nullptr) {
      OV_LOG_RESULT(OV_E_NO_MEMORY);
      return nullptr;
    }
    // The set0 calls take ownership only when they succeed. On failure the numbers still belong to
    // this struct and its destructor frees them.
    if (RSA_set0_key(rsa, n, e, withD ? d : nullptr) != 1) {
      RSA_free(rsa);
      return nullptr;
    }
    // The RSA object owns these now. Without the reset the destructor would free them a second
    // time.
    n = e = nullptr;
    if (withD) d = nullptr;
    if (withCrt) {
      // On failure here RSA_free releases n, e and d, which were already handed over, while p, q
      // and the CRT numbers stay with the destructor.
      if (RSA_set0_factors(rsa, p, q) != 1) {
        RSA_free(rsa);
        return nullptr;
      }
      p = q = nullptr;
      if (RSA_set0_crt_params(rsa, dmp1, dmq1, iqmp) != 1) {
        RSA_free(rsa);
        return nullptr;
      }
      dmp1 = dmq1 = iqmp = nullptr;
    }
    return rsa;
  }
};

using RawOp = int (*)(int, const unsigned char*, unsigned char*, RSA*, int);

// True when out^e mod n gives the input back, by a public operation on the
// same key object (its Montgomery form of n is already cached).
bool RoundTrips(RSA* rsa, u32 modBytes, const u8* in, const u8* out) {
  u8 back[OV_RSA_MAX_MOD_BYTES];
  // Keeps the public operation from writing past the end of back.
  if (modBytes > sizeof back) return false;
  // A full-width result is required before the comparison, so a failed operation cannot pass on
  // leftover bytes. The comparison takes the same time wherever the first difference lies.
  const bool ok = RSA_public_encrypt(static_cast<int>(modBytes), out, back, rsa, RSA_NO_PADDING) ==
                      static_cast<int>(modBytes) &&
                  CRYPTO_memcmp(back, in, modBytes) == 0;
  // When the check passes, back is a copy of the input, which may be secret.
  OvMemZero(back, sizeof back);
  return ok;
}

// Runs one raw operation on modBytes bytes and frees the key. With check,
// a result that the key's e does not take back to the input is wiped and
// refused: libcrypto blinds with e, so an e that does not belong to d gives
// a wrong value that it reports as success.
u32 RunRaw(RSA* rsa, RawOp op, u32 modBytes, const u8* in, u8* out, bool check = false) {
  // The key builders are called inside the argument list, so their NULL arrives here. A failed
  // allocation in a builder is therefore reported as an invalid parameter too.
  if (rsa == nullptr) return OV_E_INVALID_PARAM;
  u32 rc = OV_E_FAILED;
  // The buffers are tested after the key, so that a call with a NULL buffer still reaches RSA_free
  // below.
  if (in != nullptr && out != nullptr) {
    // The raw operations return the number of bytes written, or -1. Requiring exactly modBytes
    // turns an error or a different width into OV_E_FAILED.
    rc = op(static_cast<int>(modBytes), in, out, rsa, RSA_NO_PADDING) == static_cast<int>(modBytes)
             ? OV_OK
             : OV_E_FAILED;
    // The check reads in again after op has written out, so a checked call needs an input that the
    // output does not overwrite.
    if (rc == OV_OK && check && !RoundTrips(rsa, modBytes, in, out)) {
      OvMemZero(out, modBytes);
      rc = OV_E_FAILED;
    }
  } else {
    rc = OV_E_INVALID_PARAM;
  }
  // The key was handed over by the caller, which must not use or free it after this call.
  RSA_free(rsa);
  return rc;
}

// d = e^-1 mod (p-1)(q-1), with constant-time arithmetic on the secret
// modulus. NULL when there is no inverse.
BIGNUM* InverseModPhi(const BIGNUM* e, const BIGNUM* p, const BIGNUM* q, BN_CTX* ctx,
                      BIGNUM** pP1, BIGNUM** pQ1) {
  // Example: p = 11, q = 17 and e = 3 give p-1 = 10, q-1 = 16 and phi = 160, so d = 107, because 3
  // * 107 = 321 = 2 * 160 + 1.
  BIGNUM* p1 = BN_dup(p);
  BIGNUM* q1 = BN_dup(q);
  BIGNUM* phi = BN_new();
  BIGNUM* d = nullptr;
  if (p1 != nullptr && q1 != nullptr && phi != nullptr && BN_sub_word(p1, 1) == 1 &&
      BN_sub_word(q1, 1) == 1 && BN_mul(phi, p1, q1, ctx) == 1) {
    // The flag must be set before the inversion, which looks at it to choose the constant-time
    // path.
    BN_set_flags(phi, BN_FLG_CONSTTIME);
    d = BN_mod_inverse(nullptr, e, phi, ctx);
  }
  BN_clear_free(phi);
  // With both pointers given and an inverse found, p-1 and q-1 pass to the caller, who must clear
  // them. Otherwise they are cleared here and the caller's pointers stay unchanged.
  if (pP1 != nullptr && pQ1 != nullptr && d != nullptr) {
    *pP1 = p1;
    *pQ1 = q1;
  } else {
    BN_clear_free(p1);
    BN_clear_free(q1);
  }
  return d;
}

// dP^-1 mod (p-1), which is e mod (p-1), when it is also dQ^-1 mod (q-1):
// below q-1 with e dQ = 1 mod (q-1), which spares a second inversion. The
// primes and exponents are secret, so the inversion runs in constant time.
// NULL when dP has no inverse or the two disagree.
BIGNUM* ExponentFromCrt(const BIGNUM* p, const BIGNUM* q, const BIGNUM* dmp1, const BIGNUM* dmq1,
                        BN_CTX* ctx) {
  // Example: p = 11, q = 17, dP = 7 and dQ = 11. The inverse of 7 modulo 10 is 3; 3 is below 16
  // and 3 * 11 = 33 = 1 modulo 16, so e = 3 is accepted.
  BIGNUM* p1 = BN_dup(p);
  BIGNUM* q1 = BN_dup(q);
  // The constant-time flag is set on a copy, since the caller's dP is const.
  BIGNUM* dp = BN_dup(dmp1);
  BIGNUM* t = BN_new();
  BIGNUM* e = nullptr;
  if (p1 != nullptr && q1 != nullptr && dp != nullptr && t != nullptr &&
      BN_sub_word(p1, 1) == 1 && BN_sub_word(q1, 1) == 1) {
    BN_set_flags(p1, BN_FLG_CONSTTIME);
    BN_set_flags(q1, BN_FLG_CONSTTIME);
    BN_set_flags(dp, BN_FLG_CONSTTIME);
    e = BN_mod_inverse(nullptr, dp, p1, ctx);
    // The tests run from left to right: t holds a product only once BN_mod_mul has succeeded, so
    // BN_is_one comes last.
    if (e != nullptr && (BN_cmp(e, q1) >= 0 || BN_mod_mul(t, e, dmq1, q1, ctx) != 1 ||
                         !BN_is_one(t))) {
      BN_clear_free(e);  // a rejected candidate came from the secret dP
      e = nullptr;
    }
  }
  BN_clear_free(p1);
  BN_clear_free(q1);
  BN_clear_free(dp);
  BN_clear_free(t);
  return e;
}

// The CRT key with e recovered from dP and dQ. *pRc: OV_E_INVALID_PARAM
// when the object cannot be built, OV_E_FAILED when the numbers give no
// common e (a real key's e is below p-1 and q-1, so both give e itself).
RSA* CrtKey(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1, const u8* pbDmq1,
            const u8* pbIqmp, u32* pRc) {
  *pRc = OV_E_INVALID_PARAM;
  if (pbP == nullptr || pbQ == nullptr || pbDmp1 == nullptr || pbDmq1 == nullptr ||
      pbIqmp == nullptr)
    return nullptr;
  BN_CTX* ctx = BN_CTX_new();
  if (ctx == nullptr) {
    OV_LOG_RESULT(OV_E_NO_MEMORY);
    return nullptr;
  }
  // Primes and CRT numbers take half the modulus width: 128 bytes each for a 256-byte modulus.
  const u32 half = u4ModBytes / 2;
  Parts k;
  k.p = Num(pbP, half);
  k.q = Num(pbQ, half);
  k.dmp1 = Num(pbDmp1, half);
  k.dmq1 = Num(pbDmq1, half);
  k.iqmp = Num(pbIqmp, half);
  k.n = BN_new();
  RSA* rsa = nullptr;
  if (k.p != nullptr && k.q != nullptr && k.dmp1 != nullptr && k.dmq1 != nullptr &&
      k.iqmp != nullptr && k.n != nullptr) {
    *pRc = OV_E_FAILED;
    // Odd primes above 2 keep p-1 and q-1 at 2 or more.
    if (BN_is_odd(k.p) && !BN_is_one(k.p) && BN_is_odd(k.q) && !BN_is_one(k.q)) {
      // The private operation needs e for blinding and RunRaw needs it for its check, but the
      // caller supplies none. The order matters: d is computed from the e found here.
      k.e = ExponentFromCrt(k.p, k.q, k.dmp1, k.dmq1, ctx);
      if (k.e != nullptr && BN_mul(k.n, k.p, k.q, ctx) == 1)
        k.d = InverseModPhi(k.e, k.p, k.q, ctx, nullptr, nullptr);
    }
    // A non-NULL d implies that e was found and n was computed, so Build has its full set of
    // numbers.
    if (k.d != nullptr) {
      rsa = k.Build(true, true);
      if (rsa == nullptr) *pRc = OV_E_INVALID_PARAM;
    }
  }
  BN_CTX_free(ctx);
  return rsa;
}

// Writes big-endian with leading zeros to exactly width bytes: 3 in a width of 4 becomes 00 00 00
// 03. Returns 0 when the number does not fit.
i32 PutNum(const BIGNUM* bn, u8* field, u32 width) {
  return BN_bn2binpad(bn, field, static_cast<int>(width)) == static_cast<int>(width);
}

}  // namespace

// ---------------------------------------------------------------------------
// Key routines

u32 TinyRsaBytesToWord(const u8* pb, u32 u4Len) {
  // Zero doubles as the error value, so a caller cannot tell a zero exponent from a NULL pointer
  // or a number that is too large. OvRsaPublic refuses all of these alike.
  if (pb == nullptr) return 0;
  u32 i = 0;
  while (i < u4Len && pb[i] == 0) ++i;
  // Only significant bytes count: 00 00 01 00 01 has i = 1 and four bytes left, and gives 65537.
  // As i stops at u4Len, the subtraction cannot wrap.
  if (u4Len - i > 4) return 0;
  u32 w = 0;
  for (; i < u4Len; ++i) w = (w << 8) | pb[i];
  return w;
}

// Reads u4ModBytes big-endian bytes at pbN. The caller owns the returned key and frees it with
// RSA_free, or hands it to RunRaw.
RSA* TinyRsaNewPublicKey(u32 u4ModBytes, const u8* pbN, u32 u4E) {
  if (pbN == nullptr) return nullptr;
  Parts k;
  k.n = Num(pbN, u4ModBytes);
  k.e = Word(u4E);
  return k.Build(false, false);
}

// Builds a private key without primes, so libcrypto computes with the full-length d and not by
// CRT. The exponent is stored for blinding and for the check in RunRaw.
RSA* TinyRsaNewKey(u32 u4ModBytes, const u8* pbD, const u8* pbN, u32 u4E) {
  if (pbN == nullptr || pbD == nullptr) return nullptr;
  Parts k;
  k.n = Num(pbN, u4ModBytes);
  k.e = Word(u4E);
  k.d = Num(pbD, u4ModBytes);
  return k.Build(true, false);
}

RSA* TinyRsaKeyFromRecord(u32 u4ModBytes, const RsaKeyRecord* pRecord) {
  // The record holds at most 512-byte numbers; e = 0 would make libcrypto
  // return a wrong private result as a success.
  if (pRecord == nullptr || u4ModBytes == 0 || u4ModBytes > OV_RSA_MAX_MOD_BYTES) return nullptr;
  // Up to four exponent bytes are accepted, which matches TinyRsaExportKey: it stores 65537 with a
  // length of 4. A length of zero passes here but yields the number 0, which is refused below.
  if (pRecord->u4ELen >= 5) return nullptr;
  Parts k;
  k.e = Num(pRecord->abE, pRecord->u4ELen);
  if (k.e == nullptr || BN_is_zero(k.e)) return nullptr;
  const u32 half = u4ModBytes / 2;
  k.n = Num(pRecord->abN, u4ModBytes);
  k.d = Num(pRecord->abD, u4ModBytes);
  k.p = Num(pRecord->abP, half);
  k.q = Num(pRecord->abQ, half);
  k.dmp1 = Num(pRecord->abDmp1, half);
  k.dmq1 = Num(pRecord->abDmq1, half);
  k.iqmp = Num(pRecord->abIqmp, half);
  // A prime that failed to load makes this NULL; there is no fallback to a key with d alone.
  return k.Build(true, true);
}

RSA* TinyRsaNewCrtKey(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1,
                      const u8* pbDmq1, const u8* pbIqmp) {
  // The reason for a failure is dropped here; callers see just NULL.
  u32 rc = OV_OK;
  return CrtKey(u4ModBytes, pbP, pbQ, pbDmp1, pbDmq1, pbIqmp, &rc);
}

i32 TinyRsaExportKey(const RSA* pKey, RsaKeyRecord* pRecord) {
  if (pKey == nullptr || pRecord == nullptr) return 0;
  const BIGNUM *n, *e, *d, *p, *q, *dmp1, *dmq1, *iqmp;
  // The get0 calls lend pointers into the key, so nothing obtained here is freed.
  RSA_get0_key(pKey, &n, &e, &d);
  RSA_get0_factors(pKey, &p, &q);
  RSA_get0_crt_params(pKey, &dmp1, &dmq1, &iqmp);
  if (n == nullptr || e == nullptr || d == nullptr || p == nullptr || q == nullptr ||
      dmp1 == nullptr || dmq1 == nullptr || iqmp == nullptr)
    return 0;
  // Rounds the bit length up to bytes: 1024 bits give 1031 / 8 = 128. The width comes from the key
  // itself, not from the caller.
  const u32 modBytes = static_cast<u32>(BN_num_bits(n) + 7) / 8;
  if (modBytes > OV_RSA_MAX_MOD_BYTES) return 0;
  u32 eLen = static_cast<u32>(BN_num_bits(e) + 7) / 8;
  // Small exponents are padded to four bytes: 65537 needs 17 bits, or 3 bytes, and is stored as 00
  // 01 00 01.
  if (eLen < 4) eLen = 4;
  if (eLen > OV_RSA_MAX_E_BYTES) return 0;
  const u32 half = modBytes / 2;
  pRecord->u4ELen = eLen;
  // The chain stops at the first number that does not fit its field, so a return of 0 can leave
  // the record partly written.
  return PutNum(e, pRecord->abE, eLen) && PutNum(n, pRecord->abN, modBytes) &&
         PutNum(d, pRecord->abD, modBytes) && PutNum(p, pRecord->abP, half) &&
         PutNum(q, pRecord->abQ, half) && PutNum(dmp1, pRecord->abDmp1, half) &&
         PutNum(dmq1, pRecord->abDmq1, half) && PutNum(iqmp, pRecord->abIqmp, half);
}

u32 TinyRsaGenerateKey(u32 u4ModBytes, u32 u4E, RsaKeyRecord* pRecord) {
  if (pRecord == nullptr) return OV_E_INVALID_PARAM;
  RSA* rsa = RSA_new();
  BIGNUM* e = Word(u4E);
  u32 rc = OV_OK;
  // Either allocation may have failed; the frees at the end accept NULL and cover every branch.
  if (rsa == nullptr || e == nullptr) {
    OV_LOG_RESULT(OV_E_NO_MEMORY);
    rc = OV_E_NO_MEMORY;
  } else if (RSA_generate_key_ex(rsa, static_cast<int>(8 * u4ModBytes), e, nullptr) != 1) {
    rc = OV_E_SYSTEM;
  } else if (TinyRsaExportKey(rsa, pRecord) != 1) {
    rc = OV_E_FAILED;
  }
  BN_free(e);
  RSA_free(rsa);
  return rc;
}

// The arguments are borrowed: the key is built from copies, and the caller keeps and frees its own
// numbers.
RSA* RsaKeyFromPrimes(const BIGNUM* p, const BIGNUM* q, const BIGNUM* e, u32 u4Bits) {
  if (p == nullptr || q == nullptr || e == nullptr) return nullptr;
  // For odd primes (p-1)(q-1) is even, so an even e has no inverse. With e = 1, d would be 1 and
  // the operation would leave its input unchanged.
  if (!BN_is_odd(e) || BN_is_one(e)) return nullptr;
  const int halfBits = static_cast<int>(u4Bits / 2);
  // Both primes must have exactly half the bits. Their product then has u4Bits bits or one fewer:
  // 2047 bits still fill 256 bytes, so the exported width stays as requested.
  if (BN_num_bits(p) != halfBits || BN_num_bits(q) != halfBits) return nullptr;
  BN_CTX* ctx = BN_CTX_new();
  if (ctx == nullptr) {
    OV_LOG_RESULT(OV_E_NO_MEMORY);
    return nullptr;
  }
  RSA* rsa = nullptr;
  Parts k;
  // These are filled by InverseModPhi when it succeeds. They are not part of the key, so Parts
  // does not free them.
  BIGNUM* p1 = nullptr;
  BIGNUM* q1 = nullptr;
  k.p = BN_dup(p);
  k.q = BN_dup(q);
  if (k.p != nullptr && k.q != nullptr) {
    // Secret primes: the primality test's exponentiations and q^-1 mod p
    // run in constant time.
    BN_set_flags(k.p, BN_FLG_CONSTTIME);
    BN_set_flags(k.q, BN_FLG_CONSTTIME);
  }
  // BN_is_prime_ex gives 1 for a probable prime, 0 for a composite and -1 for an error, so
  // comparing with 1 refuses errors too.
  if (k.p != nullptr && k.q != nullptr && BN_is_prime_ex(k.p, BN_prime_checks, ctx, nullptr) == 1 &&
      BN_is_prime_ex(k.q, BN_prime_checks, ctx, nullptr) == 1) {
    k.n = BN_new();
    k.e = BN_dup(e);
    k.dmp1 = BN_new();
    k.dmq1 = BN_new();
    if (k.n != nullptr && k.e != nullptr && k.p != nullptr && k.q != nullptr &&
        k.dmp1 != nullptr && k.dmq1 != nullptr && BN_mul(k.n, p, q, ctx) == 1) {
      // Also returns p-1 and q-1, which the reductions of d below reuse.
      k.d = InverseModPhi(e, p, q, ctx, &p1, &q1);
    }
    // A non-NULL d means p1 and q1 are set. With p = 11, q = 17 and d = 107, dmp1 = 107 mod 10 =
    // 7, dmq1 = 107 mod 16 = 11, and iqmp = 2, because 17 * 2 = 34 = 1 modulo 11.
    if (k.d != nullptr) {
      BN_set_flags(k.d, BN_FLG_CONSTTIME);
      // Equal primes have no q^-1 mod p.
      if (BN_mod(k.dmp1, k.d, p1, ctx) == 1 && BN_mod(k.dmq1, k.d, q1, ctx) == 1)
        k.iqmp = BN_mod_inverse(nullptr, k.q, k.p, ctx);
      if (k.iqmp != nullptr) rsa = k.Build(true, true);
    }
  }
  // Both values reveal the primes, so they are wiped; they are still NULL if no d was found.
  BN_clear_free(p1);
  BN_clear_free(q1);
  BN_CTX_free(ctx);
  return rsa;
}

u32 TinyRsaDeriveKey(u32 u4ModBytes, const u8* pbP, const u8* pbQ, u32 u4E, RsaKeyRecord* pRecord) {
  if (pbP == nullptr || pbQ == nullptr || pRecord == nullptr) return OV_E_INVALID_PARAM;
  const u32 half = u4ModBytes / 2;
  BIGNUM* p = Num(pbP, half);
  BIGNUM* q = Num(pbQ, half);
  BIGNUM* e = Word(u4E);
  u32 rc = OV_OK;
  if (p == nullptr || q == nullptr || e == nullptr) {
    OV_LOG_RESULT(OV_E_NO_MEMORY);
    rc = OV_E_NO_MEMORY;
  } else {
    // The size goes over in bits, which makes the required prime length 4 * u4ModBytes bits.
    RSA* rsa = RsaKeyFromPrimes(p, q, e, 8 * u4ModBytes);
    if (rsa == nullptr || TinyRsaExportKey(rsa, pRecord) != 1) rc = OV_E_FAILED;
    RSA_free(rsa);
  }
  // RsaKeyFromPrimes worked on duplicates, so these copies of the primes need their own wipe.
  BN_clear_free(p);
  BN_clear_free(q);
  BN_free(e);
  return rc;
}

// ---------------------------------------------------------------------------
// Raw routines

u32 TinyRsaPublicEncrypt(u32 u4ModBytes, const u8* pbN, u32 u4E, const u8* pbIn, u8* pbOut) {
  // No round-trip check: the public operation uses the caller's e directly and has no d that could
  // disagree with it.
  return RunRaw(TinyRsaNewPublicKey(u4ModBytes, pbN, u4E), RSA_public_encrypt, u4ModBytes, pbIn, pbOut);
}

u32 TinyRsaPublicDecrypt(u32 u4ModBytes, const u8* pbN, u32 u4E, const u8* pbIn, u8* pbOut) {
  // Without padding this computes the same power, in^e mod n, as TinyRsaPublicEncrypt.
  return RunRaw(TinyRsaNewPublicKey(u4ModBytes, pbN, u4E), RSA_public_decrypt, u4ModBytes, pbIn, pbOut);
}

u32 TinyRsaPrivateEncrypt(u32 u4ModBytes, const u8* pbD, const u8* pbN, u32 u4E, const u8* pbIn,
                          u8* pbOut) {
  // The caller passes d and e separately, so the last argument asks RunRaw to confirm that they
  // belong together.
  return RunRaw(TinyRsaNewKey(u4ModBytes, pbD, pbN, u4E), RSA_private_encrypt, u4ModBytes, pbIn, pbOut,
                true);
}

u32 TinyRsaPrivateDecrypt(u32 u4ModBytes, const u8* pbD, const u8* pbN, u32 u4E, const u8* pbIn,
                          u8* pbOut) {
  return RunRaw(TinyRsaNewKey(u4ModBytes, pbD, pbN, u4E), RSA_private_decrypt, u4ModBytes, pbIn, pbOut,
                true);
}

u32 TinyRsaPrivateEncryptRecord(u32 u4ModBytes, const RsaKeyRecord* pRecord, const u8* pbIn, u8* pbOut) {
  // A stored e that is not d's would give a wrong value as success.
  return RunRaw(TinyRsaKeyFromRecord(u4ModBytes, pRecord), RSA_private_encrypt, u4ModBytes, pbIn, pbOut,
                true);
}

u32 TinyRsaPrivateDecryptRecord(u32 u4ModBytes, const RsaKeyRecord* pRecord, const u8* pbIn, u8* pbOut) {
  // Checked for the same reason as the encrypting form: e and d both come from the stored record.
  return RunRaw(TinyRsaKeyFromRecord(u4ModBytes, pRecord), RSA_private_decrypt, u4ModBytes, pbIn, pbOut,
                true);
}

u32 TinyRsaPrivateEncryptCrt(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1,
                             const u8* pbDmq1, const u8* pbIqmp, const u8* pbIn, u8* pbOut) {
  u32 rc = OV_OK;
  RSA* rsa = CrtKey(u4ModBytes, pbP, pbQ, pbDmp1, pbDmq1, pbIqmp, &rc);
  // Returned here so that OV_E_FAILED from CrtKey survives; RunRaw would report the NULL key as
  // OV_E_INVALID_PARAM.
  if (rsa == nullptr) return rc;
  return RunRaw(rsa, RSA_private_encrypt, u4ModBytes, pbIn, pbOut, true);
}

u32 TinyRsaPrivateDecryptCrt(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1,
                             const u8* pbDmq1, const u8* pbIqmp, const u8* pbIn, u8* pbOut) {
  u32 rc = OV_OK;
  RSA* rsa = CrtKey(u4ModBytes, pbP, pbQ, pbDmp1, pbDmq1, pbIqmp, &rc);
  if (rsa == nullptr) return rc;
  // CrtKey derived e and d to match each other, but iqmp came from the caller untested; a wrong
  // one shows up in this check.
  return RunRaw(rsa, RSA_private_decrypt, u4ModBytes, pbIn, pbOut, true);
}

// ---------------------------------------------------------------------------
// Front functions

u32 OvRsaPublic(u32 u4ModBytes, const u8* pbN, const u8* pbE, u32 u4ELen, const u8* pbIn, u8* pbOut) {
  if (pbE == nullptr || pbN == nullptr || pbIn == nullptr || pbOut == nullptr || u4ELen == 0 ||
      !ValidModBytes(u4ModBytes)) {
    OV_LOG_FAILED("OvRsaPublic", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  // Leading zeros are allowed, so u4ELen may exceed 4 as long as the value fits in 32 bits.
  const u32 e = TinyRsaBytesToWord(pbE, u4ELen);
  if (e == 0) {
    OV_LOG_FAILED("OvRsaPublic", "0 == e");
    return OV_E_INVALID_PARAM;
  }
  const u32 rc = TinyRsaPublicEncrypt(u4ModBytes, pbN, e, pbIn, pbOut);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvRsaPrivate(u32 u4ModBytes, const u8* pbN, const u8* pbD, const u8* pbIn, u8* pbOut) {
  if (pbN == nullptr || pbD == nullptr || pbIn == nullptr || pbOut == nullptr ||
      !ValidModBytes(u4ModBytes)) {
    OV_LOG_FAILED("OvRsaPrivate", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  // The interface takes no exponent, so the key is assumed to use 65537. A key made with another e
  // fails the check in RunRaw: the output is wiped and OV_E_FAILED comes back.
  const u32 rc = TinyRsaPrivateDecrypt(u4ModBytes, pbD, pbN, OV_RSA_E_65537, pbIn, pbOut);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvRsaPrivateCrt(u32 u4ModBytes, const u8* pbP, const u8* pbQ, const u8* pbDmp1,
                    const u8* pbDmq1, const u8* pbIqmp, const u8* pbIn, u8* pbOut) {
  if (pbP == nullptr || pbQ == nullptr || pbDmp1 == nullptr || pbDmq1 == nullptr ||
      pbIqmp == nullptr || pbIn == nullptr || pbOut == nullptr || !ValidModBytes(u4ModBytes)) {
    OV_LOG_FAILED("OvRsaPrivateCrt", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  // The input must be as long as the modulus and, read as a number, smaller than it; libcrypto
  // refuses larger values.
  const u32 rc = TinyRsaPrivateDecryptCrt(u4ModBytes, pbP, pbQ, pbDmp1, pbDmq1, pbIqmp, pbIn, pbOut);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

u32 OvRsaGenerateKey(u32 u4Bits, u8* pbN, u8* pbE, u8* pbD, u8* pbP, u8* pbQ, u8* pbDmp1,
                     u8* pbDmq1, u8* pbIqmp) {
  if (pbN == nullptr || pbE == nullptr || pbD == nullptr || pbP == nullptr || pbQ == nullptr ||
      pbDmp1 == nullptr || pbDmq1 == nullptr || pbIqmp == nullptr ||
      (u4Bits != 1024 && u4Bits != 2048 && u4Bits != 4096)) {
    OV_LOG_FAILED("OvRsaGenerateKey", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  const u32 modBytes = u4Bits / 8;
  const u32 half = modBytes / 2;
  RsaKeyRecord* rec = nullptr;
  u32 rc = OvBufAllocT(&rec, nullptr, sizeof(RsaKeyRecord));
  if (rc == OV_OK) rc = TinyRsaGenerateKey(modBytes, OV_RSA_E_65537, rec);
  // The caller's buffers are written only after generation has succeeded, so a failure leaves them
  // as they were.
  if (rc == OV_OK) {
    OvMemCpy(pbN, modBytes, rec->abN, modBytes);
    // The length of e is not returned. For 65537 it is 4 bytes, 00 01 00 01, so pbE needs room for
    // four.
    OvMemCpy(pbE, rec->u4ELen, rec->abE, rec->u4ELen);
    OvMemCpy(pbD, modBytes, rec->abD, modBytes);
    OvMemCpy(pbP, half, rec->abP, half);
    OvMemCpy(pbQ, half, rec->abQ, half);
    OvMemCpy(pbDmp1, half, rec->abDmp1, half);
    OvMemCpy(pbDmq1, half, rec->abDmq1, half);
    OvMemCpy(pbIqmp, half, rec->abIqmp, half);
  } else {
    OV_LOG_RESULT(rc);
  }
  // The record holds the private key and must be wiped before its memory is released. It can be
  // NULL here if the allocation failed.
  if (rec != nullptr) OvMemZero(rec, sizeof(RsaKeyRecord));
  OvBufFreeT(&rec);
  return rc;
}

u32 OvRsaKeyFromPrimes(u32 u4E, const u8* pbP, const u8* pbQ, u32 u4ModBytes, KeyContainer* pKey) {
  if (pbP == nullptr || pbQ == nullptr || pKey == nullptr || !ValidModBytes(u4ModBytes)) {
    OV_LOG_FAILED("OvRsaKeyFromPrimes", "invalid parameters");
    return OV_E_INVALID_PARAM;
  }
  // Cleared before the derivation, so fields that it does not fill are zero.
  OvMemZero(pKey, sizeof(KeyContainer));
  const u32 rc = TinyRsaDeriveKey(u4ModBytes, pbP, pbQ, u4E, &pKey->rsa);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    // A failed export may have left some of the secret numbers in the record, so the container is
    // cleared again.
    OvMemZero(pKey, sizeof(KeyContainer));
    return rc;
  }
  // Type and length are set last, so a container left by a failed derivation does not carry them.
  // The length is in bytes: 256 for a 2048-bit key.
  pKey->u4Type = OV_KEY_RSA;
  pKey->u4Length = u4ModBytes;
  return OV_OK;
}
