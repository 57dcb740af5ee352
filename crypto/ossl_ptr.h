// Owning pointers for the libcrypto objects of the curve code, so every
// path releases what it made (numbers and points wiped first, as any of
// them may be a secret), and small helpers the curve files share.
#ifndef OVCOMMON_CRYPTO_OSSL_PTR_H
#define OVCOMMON_CRYPTO_OSSL_PTR_H

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>

#include <memory>

#include "ovcommon/runtime/types.h"

namespace ovossl {

struct Free {
  void operator()(BIGNUM* p) const { BN_clear_free(p); }
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
  // A point may be a shared secret (an exchange's V, d x C1): its
  // coordinates are wiped with it.
  void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
  void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
  void operator()(EC_KEY* p) const { EC_KEY_free(p); }
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};

using Bn = std::unique_ptr<BIGNUM, Free>;
using BnCtx = std::unique_ptr<BN_CTX, Free>;
using Point = std::unique_ptr<EC_POINT, Free>;
using Group = std::unique_ptr<EC_GROUP, Free>;
using Key = std::unique_ptr<EC_KEY, Free>;
using Sig = std::unique_ptr<ECDSA_SIG, Free>;

// Byte length of the group's field; 0 when unknown.
unsigned FieldBytes(const EC_GROUP* group);
// True when d = 0 mod n (or n cannot be had): a scalar no key may have.
// Without a context a temporary one is used.
bool ScalarIsZeroModOrder(const EC_GROUP* group, const BIGNUM* d, BN_CTX* ctx);
// A new SM2 key holding the public point x || y (64 bytes), or NULL with
// *rc set: OV_E_INVALID_PARAM when no key can be made, OV_E_FAILED for a
// point off the curve.
EC_KEY* Sm2KeyFromPoint(const u8* xy, BN_CTX* ctx, u32* rc);

}  // namespace ovossl

#endif
