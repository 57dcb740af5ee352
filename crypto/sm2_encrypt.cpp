// SM2 encryption and decryption (one call and streamed), the key
// derivation function and the key-exchange scalar.
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>

#include <algorithm>
#include <cstring>

#include "crypto/byteorder.h"
#include "crypto/ossl_ptr.h"
#include "ovcommon/crypto/curve.h"
#include "ovcommon/crypto/sm2.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

// A started BN_CTX; freeing it releases every number taken from it.
ovossl::BnCtx NewCtx() {
  ovossl::BnCtx c(BN_CTX_new());
  if (c) BN_CTX_start(c.get());
  return c;
}

// ORs the bytes instead of stopping at the first nonzero one, so the time taken depends on n and
// not on the contents. For n = 0 it returns true, so callers test the length first; otherwise an
// empty message would redraw k forever.
bool AllZero(const u8* p, u64 n) {
  u8 acc = 0;
  for (u64 i = 0; i < n; ++i) acc |= p[i];
  return acc == 0;
}

void XorInto(u8* dst, const u8* src, u64 n) {
  for (u64 i = 0; i < n; ++i) dst[i] ^= src[i];
}

// x and y of an affine point, 32 bytes each, into out (64 bytes).
bool PointBytes(const EC_GROUP* g, const EC_POINT* p, BIGNUM* x, BIGNUM* y, BN_CTX* ctx, u8* out) {
  // BN_bn2binpad pads with zeros on the left, so a short coordinate still fills its 32 bytes. The
  // point at infinity has no affine coordinates and makes this fail.
  return EC_POINT_get_affine_coordinates(g, p, x, y, ctx) == 1 &&
         BN_bn2binpad(x, out, 32) == 32 && BN_bn2binpad(y, out + 32, 32) == 32;
}

// The ephemeral part of an encryption: k in [1, n-1], C1 = k x G and
// k x P, both as x||y.
bool Ephemeral(const EC_GROUP* g, const EC_POINT* pub, BN_CTX* ctx, u8* c1, u8* xy2) {
  BIGNUM* k = BN_CTX_get(ctx);
  BIGNUM* x = BN_CTX_get(ctx);
  BIGNUM* y = BN_CTX_get(ctx);
  ovossl::Point p1(EC_POINT_new(g)), p2(EC_POINT_new(g));
  const BIGNUM* n = EC_GROUP_get0_order(g);
  // Once BN_CTX_get has failed, later calls fail too, so testing y, the last one taken, covers k
  // and x.
  if (y == nullptr || !p1 || !p2 || n == nullptr) return false;
  BN_set_flags(k, BN_FLG_CONSTTIME);
  do {
    // The draw is from 0 to n - 1, so zero is the one value left to reject.
    if (BN_priv_rand_range(k, n) != 1) return false;
  } while (BN_is_zero(k));
  const bool ok = EC_POINT_mul(g, p1.get(), k, nullptr, nullptr, ctx) == 1 &&
                  EC_POINT_mul(g, p2.get(), nullptr, pub, k, ctx) == 1 &&
                  PointBytes(g, p1.get(), x, y, ctx, c1) && PointBytes(g, p2.get(), x, y, ctx, xy2);
  BN_clear(k);
  return ok;
}

// Writes SM3(a || m || b), a and b being 32 bytes. With x2 and y2 of the shared point this is C3,
// which encryption stores and decryption recomputes.
void Sm3Of3(const u8* a, const u8* m, u64 mlen, const u8* b, u8* out) {
  Sm3Context h;
  Sm3Init(&h);
  Sm3Update(&h, a, 32);
  Sm3Update(&h, m, mlen);
  Sm3Update(&h, b, 32);
  Sm3Final(&h, out);
  OvMemZero(&h, sizeof(h));
}

// The order of the SM2 curve as GM/T 0003 publishes it.
const u8 kSm2Order[32] = {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x72, 0x03, 0xDF, 0x6B, 0x21, 0xC6,
                          0x05, 0x2B, 0x53, 0xBB, 0xF4, 0x09, 0x39, 0xD5, 0x41, 0x23};

}  // namespace

// Fills pbOut with SM3(Z || counter) blocks. *pu4Counter holds the number of the last block used,
// so the run starts one above it, or at 1 without a pointer. Example: counter 2 and 40 bytes
// wanted gives block 3 in full and 8 bytes of block 4, and 4 is stored back. The other 24 bytes of
// block 4 are dropped, so a caller that means to continue must ask for multiples of 32.
int Sm2Kdf(u8* pbOut, u64 u8OutLen, u32* pu4Counter, const u8* pbZ, u64 u8ZLen) {
  if (u8OutLen > OV_SM2_KDF_MAX || u8ZLen > OV_SM2_KDF_MAX) return 0;
  if ((u8OutLen > 0 && pbOut == nullptr) || (u8ZLen > 0 && pbZ == nullptr)) return 0;
  u32 ct = pu4Counter != nullptr ? *pu4Counter + 1 : 1;
  u8 block[32];
  for (u64 done = 0; done < u8OutLen;) {
    Sm3Context h;
    u8 be[4];
    ov::StoreBe32(be, ct);
    Sm3Init(&h);
    Sm3Update(&h, pbZ, u8ZLen);
    Sm3Update(&h, be, 4);
    Sm3Final(&h, block);
    // The state words now hold this block of the key stream.
    OvMemZero(&h, sizeof(h));
    const u64 n = std::min<u64>(32, u8OutLen - done);
    memcpy(pbOut + done, block, n);
    done += n;
    if (done < u8OutLen) ++ct;
  }
  OvMemZero(block, sizeof(block));
  if (pu4Counter != nullptr) *pu4Counter = ct;
  return 1;
}

// Writes C1 || C3 || C2: the point, the digest, then the masked message. A null or short buffer
// also returns 0, with the needed size in *pu4OutLen. pbMsg must not overlap pbOut, which is
// cleared before the message is read.
int Sm2Encrypt(EC_KEY* pKey, const u8* pbMsg, u64 u8Len, u8* pbOut, u32* pu4OutLen) {
  if (pKey == nullptr || pu4OutLen == nullptr || (u8Len > 0 && pbMsg == nullptr)) return 0;
  if (u8Len > OV_SM2_KDF_MAX) return 0;
  const u32 need = static_cast<u32>(u8Len) + OV_SM2_OVERHEAD;
  if (pbOut == nullptr || *pu4OutLen < need) {
    *pu4OutLen = need;
    return 0;
  }
  OvMemZero(pbOut, *pu4OutLen);
  const EC_GROUP* g = EC_KEY_get0_group(pKey);
  const EC_POINT* pub = EC_KEY_get0_public_key(pKey);
  ovossl::BnCtx ctx = NewCtx();
  if (g == nullptr || pub == nullptr || !ctx) return 0;

  u8 xy2[64];
  u8* c2 = pbOut + OV_SM2_OVERHEAD;
  bool ok;
  // A key stream of zeros would leave M in the clear, and peers refuse it:
  // draw another k.
  do {
    // The key stream is derived straight into the C2 area and the message is XORed over it
    // afterwards, so no separate buffer holds it.
    ok = Ephemeral(g, pub, ctx.get(), pbOut, xy2) && Sm2Kdf(c2, u8Len, nullptr, xy2, 64) == 1;
  } while (ok && u8Len > 0 && AllZero(c2, u8Len));
  if (ok) {
    XorInto(c2, pbMsg, u8Len);
    Sm3Of3(xy2, pbMsg, u8Len, xy2 + 32, pbOut + OV_SM2_C1_LEN);
    *pu4OutLen = need;
  } else {
    OvMemZero(pbOut, need);
  }
  OvMemZero(xy2, sizeof(xy2));
  return ok ? 1 : 0;
}

// Undoes Sm2Encrypt: d x C1 is the same point as the sender's k x P, so the KDF yields the same
// mask. The plaintext is in pbOut before C3 can be checked, because C3 hashes the plaintext; a
// mismatch therefore clears the buffer to its full capacity. pbCipher must not overlap pbOut,
// which is overwritten first.
int Sm2Decrypt(EC_KEY* pKey, const u8* pbCipher, u64 u8Len, u8* pbOut, u32* pu4OutLen) {
  if (pKey == nullptr || pu4OutLen == nullptr) return 0;
  if (pbCipher == nullptr || u8Len < OV_SM2_OVERHEAD ||
      u8Len - OV_SM2_OVERHEAD > OV_SM2_KDF_MAX) {
    if (pbOut != nullptr) OvMemZero(pbOut, *pu4OutLen);
    return 0;
  }
  const u32 need = static_cast<u32>(u8Len - OV_SM2_OVERHEAD);
  if (pbOut == nullptr || *pu4OutLen < need) {
    *pu4OutLen = need;
    return 0;
  }
  const u32 cap = *pu4OutLen;
  OvMemSet(pbOut, 0xFF, cap);

  const EC_GROUP* g = EC_KEY_get0_group(pKey);
  const BIGNUM* d = EC_KEY_get0_private_key(pKey);
  ovossl::BnCtx ctx = NewCtx();
  BIGNUM* x = ctx ? BN_CTX_get(ctx.get()) : nullptr;
  BIGNUM* y = ctx ? BN_CTX_get(ctx.get()) : nullptr;
  ovossl::Point c1(g ? EC_POINT_new(g) : nullptr), s(g ? EC_POINT_new(g) : nullptr);
  u8 xy2[64];
  u8 u[32];
  // The chain stops at the first failure, so a missing group, which leaves c1 and s empty, ends it
  // before g is used. EC_POINT_set_affine_coordinates refuses a pair that is not on the curve, so
  // d is not multiplied with such a point.
  bool ok = d != nullptr && y != nullptr && c1 && s &&
            BN_bin2bn(pbCipher, 32, x) != nullptr && BN_bin2bn(pbCipher + 32, 32, y) != nullptr &&
            EC_POINT_set_affine_coordinates(g, c1.get(), x, y, ctx.get()) == 1 &&
            EC_POINT_mul(g, s.get(), nullptr, c1.get(), d, ctx.get()) == 1 &&
            PointBytes(g, s.get(), x, y, ctx.get(), xy2) &&
            Sm2Kdf(pbOut, need, nullptr, xy2, 64) == 1;
  if (ok) {
    XorInto(pbOut, pbCipher + OV_SM2_OVERHEAD, need);
    Sm3Of3(xy2, pbOut, need, xy2 + 32, u);
    ok = CRYPTO_memcmp(u, pbCipher + OV_SM2_C1_LEN, 32) == 0;
  }
  OvMemZero(xy2, sizeof(xy2));
  if (!ok) {
    OvMemZero(pbOut, cap);
    return 0;
  }
  *pu4OutLen = need;
  return 1;
}

// Answers size questions before calling Sm2Encrypt, whose 0 does not tell them from failure: a
// null pbOut returns OV_OK with the size, a short buffer OV_E_BUFFER_TOO_SMALL.
u32 TinySm2Encrypt(const u8* pbXY, const u8* pbMsg, u32 u4Len, u8* pbOut, u32* pu4OutLen) {
  if (pbXY == nullptr || pu4OutLen == nullptr || (u4Len > 0 && pbMsg == nullptr) ||
      u4Len > OV_SM2_KDF_MAX)
    return OV_E_INVALID_PARAM;
  const u32 need = u4Len + OV_SM2_OVERHEAD;
  if (pbOut == nullptr) {
    *pu4OutLen = need;
    return OV_OK;
  }
  if (*pu4OutLen < need) {
    *pu4OutLen = need;
    return OV_E_BUFFER_TOO_SMALL;
  }
  u32 rc = OV_OK;
  ovossl::Key key(ovossl::Sm2KeyFromPoint(pbXY, nullptr, &rc));
  if (!key) return rc;
  return Sm2Encrypt(key.get(), pbMsg, u4Len, pbOut, pu4OutLen) == 1 ? OV_OK : OV_E_FAILED;
}

// *pu4OutLen must hold the capacity of pbOut on entry even for a ciphertext that is too short,
// since the buffer is cleared to that length before the failure is returned.
u32 TinySm2Decrypt(const u8* pbD, const u8* pbCipher, u32 u4Len, u8* pbOut, u32* pu4OutLen) {
  if (pbD == nullptr || pbCipher == nullptr || pu4OutLen == nullptr) return OV_E_INVALID_PARAM;
  if (u4Len < OV_SM2_OVERHEAD) {
    if (pbOut != nullptr) OvMemZero(pbOut, *pu4OutLen);
    return OV_E_FAILED;
  }
  const u32 need = u4Len - OV_SM2_OVERHEAD;
  if (pbOut == nullptr) {
    *pu4OutLen = need;
    return OV_OK;
  }
  if (*pu4OutLen < need) {
    *pu4OutLen = need;
    return OV_E_BUFFER_TOO_SMALL;
  }
  ovossl::Key key(TinyEccNewSm2Key());
  // EC_KEY_set_private_key copies the number, so key and d are freed independently. No public
  // point is set here: Sm2Decrypt reads just the group and d.
  ovossl::Bn d(BN_secure_new());
  if (!key || !d || BN_bin2bn(pbD, 32, d.get()) == nullptr ||
      EC_KEY_set_private_key(key.get(), d.get()) != 1)
    return OV_E_INVALID_PARAM;
  return Sm2Decrypt(key.get(), pbCipher, u4Len, pbOut, pu4OutLen) == 1 ? OV_OK : OV_E_FAILED;
}

// Writes C1 || C2 || C3 over several calls; C3 comes last because it is not known until the final
// piece, unlike the one-call layout. The state must have started at 0 for the first call and then
// carries x2, y2, the KDF counter and the running hash. Example: a first piece of 64 bytes writes
// 64 + 64 = 128 and leaves the counter at 2; a final piece of 10 uses block 3 and writes 10 + 32 =
// 42.
u32 TinySm2EncryptStream(Sm2EncryptState* pState, u32 u4Final, const u8* pbX, const u8* pbY,
                         const u8* pbPiece, u32 u4Len, u8* pbOut, u32* pu4OutLen) {
  if (pState == nullptr || pu4OutLen == nullptr) return OV_E_INVALID_PARAM;
  // Refused before any size is formed, so no size can wrap.
  if (u4Len > OV_SM2_KDF_MAX) return OV_E_INVALID_PARAM;
  const bool first = pState->started == 0;
  u32 need;
  if (u4Final != 0) {
    if (pbPiece == nullptr && u4Len > 0) return OV_E_INVALID_PARAM;
    need = u4Len + (first ? OV_SM2_OVERHEAD : OV_SM2_C3_LEN);
  } else {
    // The counter records whole 32-byte blocks, so a piece that ended inside a block would lose
    // the rest of it and shift the key stream from what a one-call run gives.
    if (pbPiece == nullptr || u4Len % 64 != 0) return OV_E_INVALID_PARAM;
    need = u4Len + (first ? u32{OV_SM2_C1_LEN} : 0u);
  }
  if (first && (pbX == nullptr || pbY == nullptr)) return OV_E_INVALID_PARAM;
  // Size queries and short buffers return before the state is touched, so the same call can be
  // repeated with a larger buffer.
  if (pbOut == nullptr) {
    *pu4OutLen = need;
    return OV_OK;
  }
  if (*pu4OutLen < need) {
    *pu4OutLen = need;
    return OV_E_BUFFER_TOO_SMALL;
  }
  *pu4OutLen = 0;

  u8* t = nullptr;
  if (u4Len > 0 && OvBufAllocT(&t, nullptr, u4Len) != OV_OK) {
    OV_LOG_RESULT(OV_E_NO_MEMORY);
    return OV_E_NO_MEMORY;
  }
  u32 rc = OV_OK;
  bool done = false;  // the piece has been written
  if (first) {
    u8 xy[64];
    memcpy(xy, pbX, 32);
    memcpy(xy + 32, pbY, 32);
    ovossl::Key key(ovossl::Sm2KeyFromPoint(xy, nullptr, &rc));
    ovossl::BnCtx ctx = key ? NewCtx() : nullptr;
    if (key && !ctx) rc = OV_E_NO_MEMORY;
    u8 c1[64];
    u8 xy2[64];
    u32 counter = 0;
    if (rc == OV_OK) {
      const EC_GROUP* g = EC_KEY_get0_group(key.get());
      const EC_POINT* pub = EC_KEY_get0_public_key(key.get());
      bool ok;
      // When this piece is the whole message, t is known before C1 goes out:
      // a zero key stream gets a new k, as in the one-call encryption.
      do {
        // A new k means a new shared point, so block numbering has to start over.
        counter = 0;
        ok = Ephemeral(g, pub, ctx.get(), c1, xy2) &&
             (u4Final == 0 || Sm2Kdf(t, u4Len, &counter, xy2, 64) == 1);
      } while (ok && u4Final != 0 && u4Len > 0 && AllZero(t, u4Len));
      if (!ok) rc = OV_E_FAILED;
    }
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      OvMemZero(xy2, sizeof(xy2));
      OvBufFreeT(&t);
      return rc;
    }
    memcpy(pState->x2, xy2, 32);
    memcpy(pState->y2, xy2 + 32, 32);
    pState->counter = counter;
    pState->started = 1;
    Sm3Init(&pState->hash);
    // Opens C3 = SM3(x2 || M || y2). The pieces follow in order and the final call adds y2.
    Sm3Update(&pState->hash, pState->x2, 32);
    OvMemZero(xy2, sizeof(xy2));
    memcpy(pbOut, c1, 64);
    *pu4OutLen += 64;
    if (u4Final != 0 && u4Len > 0) {
      // t is already derived.
      Sm3Update(&pState->hash, pbPiece, u4Len);
      XorInto(t, pbPiece, u4Len);
      memcpy(pbOut + *pu4OutLen, t, u4Len);
      *pu4OutLen += u4Len;
      done = true;
    }
  }
  // Serves later pieces and a first piece that is not final. Running it after the branch above had
  // written the piece would encrypt it twice and advance the counter.
  if (u4Len > 0 && !done) {
    u8 xy2[64];
    memcpy(xy2, pState->x2, 32);
    memcpy(xy2 + 32, pState->y2, 32);
    const int kdf = Sm2Kdf(t, u4Len, &pState->counter, xy2, 64);
    OvMemZero(xy2, sizeof(xy2));
    if (kdf != 1) {
      OV_LOG_RESULT(OV_E_RELEASE);
      OvBufFreeT(&t);
      return OV_E_RELEASE;
    }
    Sm3Update(&pState->hash, pbPiece, u4Len);
    XorInto(t, pbPiece, u4Len);
    memcpy(pbOut + *pu4OutLen, t, u4Len);
    *pu4OutLen += u4Len;
  }
  if (t != nullptr) {
    OvMemZero(t, u4Len);
    OvBufFreeT(&t);
  }
  if (u4Final != 0) {
    Sm3Update(&pState->hash, pState->y2, 32);
    Sm3Final(&pState->hash, pbOut + *pu4OutLen);
    *pu4OutLen += OV_SM2_C3_LEN;
    // Wipes x2 and y2 and puts started back to 0, so the same state can begin another message.
    OvMemSet(pState, 0, sizeof(*pState));
  }
  return OV_OK;
}

u32 TinySm2Kdf(const u8* pbZ, u32 u4ZLen, u32* pu4Counter, u32 u4OutLen, u8* pbOut) {
  return Sm2Kdf(pbOut, u4OutLen, pu4Counter, pbZ, u4ZLen) == 1 ? OV_OK : OV_E_INVALID_PARAM;
}

// Computes t = (d + x' x r) mod n, one side's secret scalar for the exchange. pbR and pbRand must
// belong to the same ephemeral pair; of pbR just bytes 16 to 31, the low half of x, are read.
u32 TinySm2ExchangeT(const u8* pbD, const u8* pbR, const u8* pbRand, u8* pbT) {
  if (pbD == nullptr || pbR == nullptr || pbRand == nullptr || pbT == nullptr)
    return OV_E_INVALID_PARAM;
  ovossl::BnCtx ctx = NewCtx();
  BIGNUM* d = ctx ? BN_CTX_get(ctx.get()) : nullptr;
  BIGNUM* x = ctx ? BN_CTX_get(ctx.get()) : nullptr;
  BIGNUM* r = ctx ? BN_CTX_get(ctx.get()) : nullptr;
  BIGNUM* n = ctx ? BN_CTX_get(ctx.get()) : nullptr;
  BIGNUM* t = ctx ? BN_CTX_get(ctx.get()) : nullptr;
  if (t == nullptr) return OV_E_INVALID_PARAM;
  // d, r and t are secrets: the reductions take the constant-time division.
  BN_set_flags(d, BN_FLG_CONSTTIME);
  BN_set_flags(r, BN_FLG_CONSTTIME);
  BN_set_flags(t, BN_FLG_CONSTTIME);
  // x' = 2^127 + (x mod 2^127): the low 16 bytes of x with the top bit set.
  u8 xbar[16];
  memcpy(xbar, pbR + 16, 16);
  // The bytes are big-endian, so the first one holds bit 127: 0x12 becomes 0x92.
  xbar[0] |= 0x80;
  if (BN_bin2bn(pbD, 32, d) == nullptr || BN_bin2bn(xbar, 16, x) == nullptr ||
      BN_bin2bn(pbRand, 32, r) == nullptr || BN_bin2bn(kSm2Order, 32, n) == nullptr)
    return OV_E_INVALID_PARAM;
  const bool ok = BN_mod_mul(t, x, r, n, ctx.get()) == 1 && BN_mod_add(t, t, d, n, ctx.get()) == 1 &&
                  BN_bn2binpad(t, pbT, 32) == 32;
  BN_clear(d);
  BN_clear(r);
  BN_clear(t);
  return ok ? OV_OK : OV_E_FAILED;
}
