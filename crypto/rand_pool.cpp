// The MD5 state pool. Input is hashed into a ring of state bytes together
// with a chaining digest and counters; output is produced 8 bytes per hash,
// and every output hash also feeds back into the ring. Only the kernel's
// generator counts as entropy.
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <openssl/crypto.h>

#include "crypto/rand_internal.h"
#include "ovcommon/crypto/digest_core.h"
#include "ovcommon/crypto/rand.h"
#include "ovcommon/runtime/mem.h"

namespace {

constexpr u64 kRing = OV_RAND_STATE_SIZE;
constexpr i32 kMdLen = 16;
constexpr i32 kOutPerHash = 8;

// Hashes `count` ring bytes from `pos`, wrapping at `wrap`.
void HashRing(Md5Context* md5, const u8* ring, u64 pos, u64 count, u64 wrap) {
  if (pos + count > wrap) {
    const u64 head = wrap - pos;
    Md5Update(md5, ring + pos, head);
    Md5Update(md5, ring, count - head);
  } else {
    Md5Update(md5, ring + pos, count);
  }
}

i32 SaturatingAdd(i32 a, i32 b) {
  if (b > 0 && a > INT32_MAX - b) return INT32_MAX;
  if (b < 0 && a < INT32_MIN - b) return INT32_MIN;
  return a + b;
}

constexpr int kWaitMs = 10;
constexpr size_t kMaxDevices = 3;

ssize_t KernelGetRandom(void* buf, size_t n, unsigned int flags) { return getrandom(buf, n, flags); }

const char* const kDevices[kMaxDevices] = {"/dev/urandom", "/dev/random", "/dev/srandom"};
const RandKernelSources kKernelSources = {KernelGetRandom, kDevices, kMaxDevices};
std::atomic<const RandKernelSources*> gs_pSources{nullptr};

// Up to `want` bytes from getrandom. Before the kernel's generator is ready
// it answers EAGAIN; that is waited for as long as a device would be.
size_t ReadGetRandom(ssize_t (*fn)(void*, size_t, unsigned int), u8* buf, size_t want) {
  size_t got = 0;
  int waited = 0;
  while (got < want) {
    const ssize_t r = fn(buf + got, want - got, GRND_NONBLOCK);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0 && errno == EAGAIN && waited < kWaitMs) {
      poll(nullptr, 0, 1);
      waited++;
    } else {
      break;  // ENOSYS, EPERM from a filter, or a zero answer
    }
  }
  return got;
}

template <typename T>
void AddValue(RandPool* pool, T value) {
  const u64 v = static_cast<u64>(value);
  RandPoolAdd(pool, &v, sizeof(v), 0);
}

}  // namespace

RandPool* RandPoolNew(i32 iPoll) {
  RandPool* pool = static_cast<RandPool*>(calloc(1, sizeof(RandPool)));
  if (pool == nullptr) return nullptr;
  pool->lock = CRYPTO_THREAD_lock_new();
  // A poll that found no kernel source leaves the pool unseeded.
  if (iPoll != 0 && RandPoolPoll(pool) == 1) pool->initialized = RandPoolStatus(pool);
  return pool;
}

void RandPoolFree(RandPool* pPool) {
  if (pPool == nullptr) return;
  CRYPTO_THREAD_lock_free(pPool->lock);
  OvMemZero(pPool, sizeof(*pPool));
  free(pPool);
}

i32 RandPoolStatus(const RandPool* pPool) {
  return pPool->entropy >= static_cast<i32>(OV_RAND_SEEDED_ENTROPY) ? 1 : 0;
}

i32 RandPoolAdd(RandPool* pPool, const void* pvBuf, i32 n, i32 iEntropy) {
  if (n <= 0) return 1;
  const u8* in = static_cast<const u8*>(pvBuf);

  u64 st = pPool->stateIndex;
  i64 c[2] = {pPool->mdCount[0], pPool->mdCount[1]};
  u8 d[kMdLen];
  memcpy(d, pPool->md, sizeof(d));

  pPool->stateIndex += static_cast<u64>(n);
  if (pPool->stateIndex >= kRing) {
    pPool->stateIndex %= kRing;
    pPool->stateNum = kRing;
  } else if (pPool->stateNum < kRing && pPool->stateIndex > pPool->stateNum) {
    pPool->stateNum = pPool->stateIndex;
  }
  pPool->mdCount[1] += n / kMdLen + (n % kMdLen != 0 ? 1 : 0);

  for (i32 i = 0; i < n; i += kMdLen) {
    const i32 j = std::min(kMdLen, n - i);
    Md5Context md5;
    Md5Init(&md5);
    Md5Update(&md5, d, sizeof(d));
    HashRing(&md5, pPool->state, st, static_cast<u64>(j), kRing);
    Md5Update(&md5, in + i, static_cast<u64>(j));
    Md5Update(&md5, c, sizeof(c));
    Md5Final(&md5, d);
    c[1] += 1;
    for (i32 k = 0; k < j; k++) {
      pPool->state[st++] ^= d[k];
      if (st >= kRing) st = 0;
    }
  }
  for (i32 k = 0; k < kMdLen; k++) pPool->md[k] ^= d[k];
  OvMemZero(d, sizeof(d));

  if (pPool->entropy < static_cast<i32>(OV_RAND_SEEDED_ENTROPY)) {
    pPool->entropy = SaturatingAdd(pPool->entropy, iEntropy);
  }
  return 1;
}

i32 RandPoolSeed(RandPool* pPool, const void* pvBuf, u32 n) {
  const u8* p = static_cast<const u8*>(pvBuf);
  while (n > 0) {
    const i32 chunk = static_cast<i32>(std::min<u32>(n, INT32_MAX));
    RandPoolAdd(pPool, p, chunk, chunk);
    p += chunk;
    n -= static_cast<u32>(chunk);
  }
  return 1;
}

i32 RandPoolBytes(RandPool* pPool, u8* pbOut, i32 n, i32 /*iFlag*/) {
  // Taken on every call so that forked children and concurrent processes
  // that share a state never produce the same output.
  const u32 pid = static_cast<u32>(getpid());
  const time_t now = time(nullptr);
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  static_assert(sizeof(now) == 8 && sizeof(tv) == 16);

  if (n <= 0) return 1;

  if (pPool->initialized == 0) {
    RandPoolPoll(pPool);
    pPool->initialized = RandPoolStatus(pPool);
    if (pPool->initialized == 0) pPool->entropy = std::max(0, pPool->entropy - n);
  }
  if (pPool->stirred == 0) {
    // 64 blocks of 16 bytes touch every byte of the ring.
    static const char kDots[] = "................";
    for (int i = 0; i < 64; i++) RandPoolAdd(pPool, kDots, kMdLen, 0);
    if (pPool->initialized != 0) pPool->stirred = 1;
  }

  u64 st = pPool->stateIndex;
  const u64 sn = pPool->stateNum;
  const i64 c[2] = {pPool->mdCount[0], pPool->mdCount[1]};
  u8 d[kMdLen];
  memcpy(d, pPool->md, sizeof(d));

  pPool->stateIndex += (static_cast<u64>(n) + 7) & ~static_cast<u64>(7);
  if (pPool->stateIndex > pPool->stateNum) pPool->stateIndex %= pPool->stateNum;
  pPool->mdCount[0] += 1;

  bool first = true;
  for (i32 left = n; left > 0;) {
    const i32 j = std::min(kOutPerHash, left);
    Md5Context md5;
    Md5Init(&md5);
    if (first) {
      Md5Update(&md5, &pid, sizeof(pid));
      Md5Update(&md5, &now, sizeof(now));
      Md5Update(&md5, &tv, sizeof(tv));
      first = false;
    }
    Md5Update(&md5, d, sizeof(d));
    Md5Update(&md5, c, sizeof(c));
    HashRing(&md5, pPool->state, st, kOutPerHash, sn);
    Md5Final(&md5, d);
    for (i32 i = 0; i < kOutPerHash; i++) {
      // st may equal sn (at most 1023): the ring has slack for that byte.
      pPool->state[st++] ^= d[i];
      if (st >= sn) st = 0;
      if (i < j) *pbOut++ = d[i + kOutPerHash];
    }
    left -= j;
  }

  Md5Context md5;
  Md5Init(&md5);
  Md5Update(&md5, c, sizeof(c));
  Md5Update(&md5, d, sizeof(d));
  Md5Update(&md5, pPool->md, sizeof(pPool->md));
  Md5Final(&md5, pPool->md);
  OvMemZero(d, sizeof(d));
  return pPool->initialized;
}

i32 RandPoolPseudoBytes(RandPool* pPool, u8* pbOut, i32 n) { return RandPoolBytes(pPool, pbOut, n, 1); }

i32 RandPoolStrictBytes(RandPool* pPool, u8* pbOut, i32 n) { return RandPoolBytes(pPool, pbOut, n, 0); }

i32 RandPoolPoll(RandPool* pPool) {
  const RandKernelSources* src = gs_pSources.load(std::memory_order_acquire);
  if (src == nullptr) src = &kKernelSources;
  constexpr size_t kWant = 32;
  u8 buf[kWant] = {};
  // getrandom needs no device node, so it still answers in a chroot or a
  // sandbox without /dev.
  size_t got = src->pfnGetRandom != nullptr ? ReadGetRandom(src->pfnGetRandom, buf, kWant) : 0;
  struct stat seen[kMaxDevices];
  size_t nseen = 0;

  for (size_t i = 0; i < src->count && i < kMaxDevices && got < kWant; i++) {
    const int fd = open(src->ppszDevices[i], O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat sb;
    if (fstat(fd, &sb) != 0) {
      close(fd);
      continue;
    }
    // "/dev/random" is often the same device as "/dev/urandom".
    bool dup = false;
    for (size_t k = 0; k < nseen; k++)
      dup = dup || (seen[k].st_ino == sb.st_ino && seen[k].st_dev == sb.st_dev);
    seen[nseen++] = sb;
    if (!dup) {
      struct pollfd pfd = {fd, POLLIN, 0};
      if (poll(&pfd, 1, kWaitMs) == 1 && (pfd.revents & POLLIN) != 0) {
        const ssize_t r = read(fd, buf + got, kWant - got);
        if (r > 0) got += static_cast<size_t>(r);
      }
    }
    close(fd);
  }

  if (got > 0) {
    RandPoolAdd(pPool, buf, static_cast<i32>(kWant), static_cast<i32>(got));
    OPENSSL_cleanse(buf, sizeof(buf));
  }
  // Guessable: mixed in, never counted.
  AddValue(pPool, getpid());
  AddValue(pPool, getuid());
  AddValue(pPool, time(nullptr));
  return 1;
}

void RandPoolSetKernelSources(const RandKernelSources* pSources) {
  gs_pSources.store(pSources, std::memory_order_release);
}
