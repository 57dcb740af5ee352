// The process-wide pool behind a read-write lock, the library's random
// entries, and the method through which libcrypto draws from the pool.
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "ovcommon/crypto/rand.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/sys.h"

namespace {

CRYPTO_ONCE gs_randOnce = CRYPTO_ONCE_STATIC_INIT;
RandPool* gs_pRandPool = nullptr;
bool gs_bRandCreated = false;

// The pool takes signed counts: larger requests go in pieces.
constexpr u32 kMaxChunk = INT32_MAX;

template <typename Fn>
bool ForEachChunk(u32 n, Fn fn) {
  bool ok = true;
  for (u32 done = 0; done < n;) {
    const u32 chunk = std::min(n - done, kMaxChunk);
    ok = fn(done, static_cast<i32>(chunk)) && ok;
    done += chunk;
  }
  return ok;
}

// The pool with its lock taken for writing (or reading); NULL when there
// is no usable pool.
RandPool* LockPool(bool write) {
  RandPool* pool = RandGetPool();
  if (pool == nullptr || pool->lock == nullptr) return nullptr;
  const int ok = write ? CRYPTO_THREAD_write_lock(pool->lock) : CRYPTO_THREAD_read_lock(pool->lock);
  return ok == 1 ? pool : nullptr;
}

i32 PoolOutput(u8* out, u32 n, i32 (*produce)(RandPool*, u8*, i32)) {
  RandPool* pool = LockPool(true);
  if (pool == nullptr) return 0;
  const bool ok = ForEachChunk(n, [&](u32 at, i32 chunk) { return produce(pool, out + at, chunk) == 1; });
  CRYPTO_THREAD_unlock(pool->lock);
  return ok ? 1 : 0;
}

// --- libcrypto's view of the pool ---

pthread_mutex_t gs_methodMutex = PTHREAD_MUTEX_INITIALIZER;
u32 gs_u4MethodUsers = 0;
const RAND_METHOD* gs_pPrevMethod = nullptr;
// Set while our method is the one libcrypto holds. libcrypto's own exit
// cleanup calls the method's cleanup entry, which clears it, so nothing
// calls into a libcrypto that has already been torn down.
bool gs_bMethodInstalled = false;

int MethodSeed(const void* buf, int num) {
  if (buf != nullptr && num > 0) RandSeed(buf, static_cast<u32>(num));
  return 1;
}

int MethodBytes(unsigned char* buf, int num) {
  if (num < 0 || (buf == nullptr && num > 0)) return 0;
  return RandBytes(buf, static_cast<u32>(num)) == 1 ? 1 : 0;
}

int MethodPseudoBytes(unsigned char* buf, int num) {
  if (num < 0 || (buf == nullptr && num > 0)) return 0;
  return RandPseudoBytes(buf, static_cast<u32>(num)) == 1 ? 1 : 0;
}

int MethodAdd(const void* buf, int num, double randomness) {
  if (buf == nullptr || num <= 0) return 1;
  const double clamped = std::clamp(randomness, 0.0, static_cast<double>(num));
  return RandAdd(buf, static_cast<u32>(num), static_cast<u32>(clamped)) == 1 ? 1 : 0;
}

int MethodStatus() { return RandStatus(); }

void MethodCleanup() { gs_bMethodInstalled = false; }

const RAND_METHOD gs_poolMethod = {
    MethodSeed, MethodBytes, MethodCleanup, MethodAdd, MethodPseudoBytes, MethodStatus,
};

// Puts back the previous method if ours is still installed. Caller holds
// gs_methodMutex.
void RestoreMethod() {
  if (gs_bMethodInstalled && RAND_get_rand_method() == &gs_poolMethod) {
    RAND_set_rand_method(gs_pPrevMethod);
  }
  gs_bMethodInstalled = false;
  gs_pPrevMethod = nullptr;
}

void RandPoolOnce() {
  // Registered from inside the library, so a shared object that carries it
  // runs the cleanup when it is unloaded.
  atexit(RandPoolCleanup);
  gs_pRandPool = RandPoolNew(0);
  gs_bRandCreated = gs_pRandPool != nullptr;
}

}  // namespace

RandPool* RandGetPool() {
  if (CRYPTO_THREAD_run_once(&gs_randOnce, RandPoolOnce) != 1) return nullptr;
  return gs_bRandCreated ? gs_pRandPool : nullptr;
}

void RandPoolCleanup() {
  pthread_mutex_lock(&gs_methodMutex);
  // libcrypto outlives an unloaded library: it must not keep our method.
  RestoreMethod();
  gs_u4MethodUsers = 0;
  pthread_mutex_unlock(&gs_methodMutex);

  RandPool* pool = gs_pRandPool;
  gs_bRandCreated = false;
  gs_pRandPool = nullptr;
  RandPoolFree(pool);
}

i32 RandStatus() {
  RandPool* pool = LockPool(false);
  if (pool == nullptr) return 0;
  const i32 status = RandPoolStatus(pool);
  CRYPTO_THREAD_unlock(pool->lock);
  return status;
}

i32 RandBytes(u8* pbOut, u32 n) { return PoolOutput(pbOut, n, RandPoolStrictBytes); }

i32 RandPrivBytes(u8* pbOut, u32 n) { return RandBytes(pbOut, n); }

i32 RandPseudoBytes(u8* pbOut, u32 n) { return PoolOutput(pbOut, n, RandPoolPseudoBytes); }

i32 RandAdd(const void* pvBuf, u32 n, u32 u4Entropy) {
  RandPool* pool = LockPool(true);
  if (pool == nullptr) return 0;
  const u8* p = static_cast<const u8*>(pvBuf);
  u32 entropy = u4Entropy;
  ForEachChunk(n, [&](u32 at, i32 chunk) {
    const i32 e = static_cast<i32>(std::min(entropy, kMaxChunk));
    entropy -= static_cast<u32>(e);
    return RandPoolAdd(pool, p + at, chunk, e) == 1;
  });
  CRYPTO_THREAD_unlock(pool->lock);
  return 1;
}

void RandSeed(const void* pvBuf, u32 n) {
  RandPool* pool = LockPool(true);
  if (pool == nullptr) return;
  RandPoolSeed(pool, pvBuf, n);
  CRYPTO_THREAD_unlock(pool->lock);
}

u32 TinyRandBytes(void* pvOut, u32 n) {
  if (pvOut == nullptr || n == 0) return OV_E_INVALID_PARAM;
  u8* out = static_cast<u8*>(pvOut);
  const bool ok = ForEachChunk(n, [&](u32 at, i32 chunk) {
    OvMemSet(out + at, 0, static_cast<u64>(chunk));
    return RandBytes(out + at, static_cast<u32>(chunk)) >= 1;
  });
  return ok ? OV_OK : OV_E_RANDOM;
}

u32 TinyRandBytesSeeded(void* pvOut, u32 n) {
  if (pvOut == nullptr || n == 0) return OV_E_INVALID_PARAM;
  u8* out = static_cast<u8*>(pvOut);
  const bool ok = ForEachChunk(n, [&](u32 at, i32 chunk) {
    OvMemSet(out + at, 0, static_cast<u64>(chunk));
    // Each byte from its own reading, so the values keep moving under it.
    u8 seed[48] = {};
    for (int i = 0; i < 4; i++) {
      const int shift = 24 - 8 * i;
      seed[i] = static_cast<u8>(OvGetTickCount() >> shift);
      seed[4 + i] = static_cast<u8>(OvGetProcessId() >> shift);
      seed[8 + i] = static_cast<u8>(static_cast<u32>(OvGetThreadId()) >> shift);
    }
    RandBytes(seed + 16, 32);
    // All of it can be guessed or replayed: only the kernel seeds the pool.
    RandAdd(seed, sizeof(seed), 0);
    OvMemZero(seed, sizeof(seed));
    return RandBytes(out + at, static_cast<u32>(chunk)) >= 1;
  });
  return ok ? OV_OK : OV_E_RANDOM;
}

u32 TinyRandAdd(const void* pvBuf, u32 n) {
  if (pvBuf == nullptr || n == 0) return OV_E_INVALID_PARAM;
  RandSeed(pvBuf, n);
  return OV_OK;
}

u32 TinyRandInstall() {
  pthread_mutex_lock(&gs_methodMutex);
  u32 rc = OV_OK;
  if (gs_u4MethodUsers == 0) {
    // Start libcrypto before the pool, so that its exit cleanup runs after
    // ours when both are registered now.
    const RAND_METHOD* prev = RAND_get_rand_method();
    if (RandGetPool() == nullptr || RAND_set_rand_method(&gs_poolMethod) != 1) {
      rc = OV_E_RANDOM;
    } else {
      gs_pPrevMethod = prev;
      gs_bMethodInstalled = true;
    }
  }
  if (rc == OV_OK) gs_u4MethodUsers++;
  pthread_mutex_unlock(&gs_methodMutex);
  return rc;
}

void TinyRandUninstall() {
  pthread_mutex_lock(&gs_methodMutex);
  if (gs_u4MethodUsers > 0 && --gs_u4MethodUsers == 0) RestoreMethod();
  pthread_mutex_unlock(&gs_methodMutex);
}
