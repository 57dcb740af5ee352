// The LZ4 compression state of an open log file.
#include <lz4.h>

#include <algorithm>
#include <climits>

#include "ovcommon/runtime/filelog.h"
#include "ovcommon/runtime/mem.h"

namespace {

constexpr u32 kStateOffset = sizeof(Lz4Context);
// The state sits 8 bytes into a malloc block, which LZ4 accepts.
static_assert(kStateOffset % alignof(void*) == 0);

bool Valid(const Lz4Context* ctx) { return ctx != nullptr && ctx->u4Magic == OV_LZ4_CONTEXT_MAGIC; }

int ClampInt(u32 v) { return static_cast<int>(std::min<u32>(v, INT_MAX)); }

}  // namespace

u32 Lz4CtxCreate(Lz4Context** ppCtx) {
  if (ppCtx == nullptr) return OV_E_INVALID_PARAM;
  const int size = LZ4_sizeofState();
  if (size < 1) return OV_E_FAILED;
  // The state and the two words, with the slack the stored format keeps.
  void* block = nullptr;
  const u32 rc = OvBufAlloc(&block, nullptr, static_cast<u32>(size) + 12);
  if (rc != OV_OK) return rc;
  Lz4Context* ctx = static_cast<Lz4Context*>(block);
  ctx->u4Magic = OV_LZ4_CONTEXT_MAGIC;
  ctx->u4StateSize = static_cast<u32>(size);
  *ppCtx = ctx;
  return OV_OK;
}

u32 Lz4CtxFree(Lz4Context** ppCtx) {
  if (ppCtx == nullptr || *ppCtx == nullptr) return OV_OK;
  if (!Valid(*ppCtx)) return OV_E_INVALID_PARAM;
  OvBufFreeT(ppCtx);
  return OV_OK;
}

u32 Lz4CtxCompress(Lz4Context* pCtx, u32 u4Acceleration, const void* pvIn, u32 n, void* pvOut, u32* pu4Len) {
  if (!Valid(pCtx) || pvIn == nullptr || n < 1 || n >= static_cast<u32>(LZ4_MAX_INPUT_SIZE) ||
      pu4Len == nullptr || pvIn == pvOut) {
    return OV_E_INVALID_PARAM;
  }
  const u32 bound = static_cast<u32>(LZ4_compressBound(static_cast<int>(n)));
  if (pvOut == nullptr) {
    *pu4Len = bound;
    return OV_OK;
  }
  if (*pu4Len < bound) {
    *pu4Len = bound;
    return OV_E_BUFFER_TOO_SMALL;
  }
  void* state = reinterpret_cast<u8*>(pCtx) + kStateOffset;
  const int r = LZ4_compress_fast_extState(state, static_cast<const char*>(pvIn), static_cast<char*>(pvOut),
                                           static_cast<int>(n), ClampInt(*pu4Len), ClampInt(u4Acceleration));
  if (r < 1) return OV_E_FAILED;
  *pu4Len = static_cast<u32>(r);
  return OV_OK;
}

u32 Lz4CtxDecompress(const void* pvIn, u32 n, void* pvOut, u32* pu4Len) {
  if (n == 0 || pvIn == nullptr || pu4Len == nullptr || pvOut == nullptr || pvIn == pvOut) {
    return OV_E_INVALID_PARAM;
  }
  if (n > INT_MAX) return OV_E_INVALID_PARAM;
  const int r = LZ4_decompress_safe(static_cast<const char*>(pvIn), static_cast<char*>(pvOut),
                                    static_cast<int>(n), ClampInt(*pu4Len));
  if (r < 0) return OV_E_FAILED;
  *pu4Len = static_cast<u32>(r);
  return OV_OK;
}
