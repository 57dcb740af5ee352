// HMAC (RFC 2104) over the digest front end.
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/mac.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/result.h"

namespace {

// Every block length is below this, and so is every prepared key.
constexpr u32 kMaxBlock = 256;

// Key material on the stack, wiped however the function leaves.
struct Secret {
  u8 bytes[kMaxBlock];
  ~Secret() { OvMemZero(bytes, sizeof bytes); }
};

// One pad block: the prepared key XOR |pad|, then |pad| up to |blockLen|.
void MakePad(const u8* key, u32 keyLen, u32 blockLen, u8 pad, u8* out) {
  for (u32 i = 0; i < blockLen; ++i) out[i] = static_cast<u8>((i < keyLen ? key[i] : 0) ^ pad);
}

}  // namespace

u32 OvHmacPrepareKey(const u8* key, u32 keyLen, u32 algId, u32 blockLen, u8* out, u32* outLen) {
  if (out == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  if (key == nullptr || keyLen == 0) {
    *outLen = 0;
    return OV_OK;
  }
  if (keyLen <= blockLen) return OvCopyOut(key, keyLen, out, outLen);
  Secret digest;
  const u32 n = OvHashDigest(algId, key, keyLen, digest.bytes);
  // A key that cannot be digested must not turn into the empty key.
  if (n == 0) return OV_E_INVALID_PARAM;
  return OvCopyOut(digest.bytes, n, out, outLen);
}

u32 OvHmacInit(u32 algId, const u8* state, const u8* key, u32 keyLen, HmacContext** ppCtx) {
  if (ppCtx == nullptr) return OV_E_INVALID_PARAM;
  HmacContext* ctx = nullptr;
  u32 rc = OvBufAllocT(&ctx, nullptr, sizeof(HmacContext));
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  Secret prepared, pad;
  u32 preparedLen = sizeof prepared.bytes, blockLen = 0;
  rc = OvHashCreate(&ctx->inner, state, algId);
  if (rc == OV_OK) rc = OvHashCreate(&ctx->outer, state, algId);
  if (rc == OV_OK) rc = OvHashGetSizes(ctx->inner, &blockLen, nullptr, nullptr);
  if (rc == OV_OK && blockLen > kMaxBlock) rc = OV_E_FAILED;
  if (rc == OV_OK) {
    rc = OvHmacPrepareKey(key, keyLen, algId, blockLen, prepared.bytes, &preparedLen);
  }
  if (rc == OV_OK) {
    MakePad(prepared.bytes, preparedLen, blockLen, 0x36, pad.bytes);
    rc = OvHashUpdate(ctx->inner, pad.bytes, blockLen);
  }
  if (rc == OV_OK) {
    MakePad(prepared.bytes, preparedLen, blockLen, 0x5c, pad.bytes);
    rc = OvHashUpdate(ctx->outer, pad.bytes, blockLen);
  }
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    OvHmacFree(ctx);
    return rc;
  }
  *ppCtx = ctx;
  return OV_OK;
}

u32 OvHmacUpdate(HmacContext* ctx, const u8* data, u32 len) {
  if (ctx == nullptr || data == nullptr) return OV_E_INVALID_PARAM;
  return OvHashUpdate(ctx->inner, data, len);
}

u32 OvHmacFinal(HmacContext* ctx, u8* out, u32* outLen) {
  if (ctx == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  u32 digestLen = 0;
  u32 rc = OvHashGetSizes(ctx->inner, nullptr, nullptr, &digestLen);
  if (rc != OV_OK) return rc;
  if (out == nullptr) {
    *outLen = digestLen;
    return OV_OK;
  }
  if (*outLen < digestLen) {
    *outLen = digestLen;
    return OV_E_BUFFER_TOO_SMALL;
  }
  Secret inner, mac;
  rc = OvHashFinal(ctx->inner, inner.bytes);
  if (rc == OV_OK) rc = OvHashUpdate(ctx->outer, inner.bytes, digestLen);
  if (rc == OV_OK) rc = OvHashFinal(ctx->outer, mac.bytes);
  if (rc == OV_OK) rc = OvCopyOut(mac.bytes, digestLen, out, outLen);
  return rc;
}

u32 OvHmacUpdateFinal(HmacContext* ctx, const u8* data, u32 len, u8* out, u32* outLen) {
  if (out != nullptr) {
    const u32 rc = OvHmacUpdate(ctx, data, len);
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      return rc;
    }
  }
  return OvHmacFinal(ctx, out, outLen);
}

u32 OvHmacFree(HmacContext* ctx) {
  if (ctx == nullptr) return OV_OK;
  if (ctx->inner != nullptr) OvHashFree(ctx->inner);
  if (ctx->outer != nullptr) OvHashFree(ctx->outer);
  OvBufFreeT(&ctx);
  return OV_OK;
}

u32 OvHmac(u32 algId, const u8* key, u32 keyLen, const u8* data, u32 len, u8* out, u32* outLen) {
  if (len == 0 || data == nullptr || outLen == nullptr) return OV_E_INVALID_PARAM;
  u32 blockLen = 0, digestLen = 0;
  u32 rc = OvHashGetSizesById(algId, &blockLen, nullptr, &digestLen);
  if (rc == OV_OK && blockLen > kMaxBlock) rc = OV_E_FAILED;
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (out == nullptr) {
    *outLen = digestLen;
    return OV_OK;
  }
  if (*outLen < digestLen) {
    *outLen = digestLen;
    return OV_E_INVALID_PARAM;
  }
  Secret prepared, pad, inner, mac;
  u32 preparedLen = sizeof prepared.bytes;
  rc = OvHmacPrepareKey(key, keyLen, algId, blockLen, prepared.bytes, &preparedLen);
  if (rc == OV_OK) {
    MakePad(prepared.bytes, preparedLen, blockLen, 0x36, pad.bytes);
    rc = OvHashConcat(algId, pad.bytes, blockLen, data, len, inner.bytes);
  }
  if (rc == OV_OK) {
    MakePad(prepared.bytes, preparedLen, blockLen, 0x5c, pad.bytes);
    rc = OvHashConcat(algId, pad.bytes, blockLen, inner.bytes, digestLen, mac.bytes);
  }
  if (rc == OV_OK) rc = OvCopyOut(mac.bytes, digestLen, out, outLen);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}
