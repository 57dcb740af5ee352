// The library's random generator: an MD5 state pool seeded from the
// kernel's generator, the process-wide front end over one such pool,
// and the entries that the rest of the library calls.
#ifndef OVCOMMON_CRYPTO_RAND_H
#define OVCOMMON_CRYPTO_RAND_H

#include <openssl/crypto.h>

#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_RAND_STATE_SIZE = 1023,     // ring bytes in use
  OV_RAND_STATE_BUFFER = 1039,   // the ring and 16 bytes of slack
  OV_RAND_SEEDED_ENTROPY = 32,   // the pool counts as seeded above 31
};

// The pool: a ring of state bytes, a chaining MD5 digest and two counters.
// Zero-filled at creation; never shared without the front end's lock.
struct RandPool {
  u64 stateNum;                      // ring bytes in use, 0 to 1023
  u64 stateIndex;                    // next ring position
  u8 state[OV_RAND_STATE_BUFFER];
  u8 md[16];                         // chaining digest
  i64 mdCount[2];                    // [0] output calls, [1] input blocks
  i32 entropy;                       // estimate in bytes
  i32 stirred;                       // the ring was stirred while seeded
  i32 initialized;                   // the pool has been found seeded
  CRYPTO_RWLOCK* lock;
};

// --- The pool object (takes no lock of its own) ---

// A zeroed pool with its lock; with iPoll non-zero it polls the kernel's
// sources and is marked initialized when that seeded it. NULL when out of
// memory.
RandPool* RandPoolNew(i32 iPoll);
// Frees the lock, wipes and frees the pool. NULL does nothing.
void RandPoolFree(RandPool* pPool);
// 1 when the entropy estimate is above 31, else 0.
i32 RandPoolStatus(const RandPool* pPool);
// Mixes n bytes into the ring and raises the estimate by iEntropy while it
// is 31 or less. A count of 0 or below adds nothing. Returns 1.
i32 RandPoolAdd(RandPool* pPool, const void* pvBuf, i32 n, i32 iEntropy);
// RandPoolAdd counting every byte as entropy; counts of 2^31 and more are
// mixed in pieces.
i32 RandPoolSeed(RandPool* pPool, const void* pvBuf, u32 n);
// Writes n output bytes; returns the initialized flag. An unseeded pool
// polls the devices again first and lowers its estimate by n. The flag
// argument has no effect.
i32 RandPoolBytes(RandPool* pPool, u8* pbOut, i32 n, i32 iFlag);
i32 RandPoolPseudoBytes(RandPool* pPool, u8* pbOut, i32 n);
i32 RandPoolStrictBytes(RandPool* pPool, u8* pbOut, i32 n);
// Reads up to 32 bytes from getrandom(2), then while bytes are missing from
// "/dev/urandom", "/dev/random" and "/dev/srandom" (each waited for at most
// 10 ms), counting them as entropy; mixes in the process id, user id and
// time, which count for nothing. Returns 1.
i32 RandPoolPoll(RandPool* pPool);

// --- The process-wide front end (each call under the pool's lock) ---

// The process's pool, made on first use; NULL when it could not be made or
// has been cleaned up.
RandPool* RandGetPool();
// Frees the process's pool; from then on the front end answers 0. Runs by
// itself when the library is unloaded or the process exits.
void RandPoolCleanup();
// RandPoolStatus under the read lock; 0 without a pool.
i32 RandStatus();
// n output bytes; 1 when the pool is seeded, 0 otherwise (the bytes are
// written in both cases) or when there is no pool (nothing is written).
i32 RandBytes(u8* pbOut, u32 n);
i32 RandPrivBytes(u8* pbOut, u32 n);
i32 RandPseudoBytes(u8* pbOut, u32 n);
// Mixes n bytes in with the given entropy estimate; 1, or 0 without a pool.
i32 RandAdd(const void* pvBuf, u32 n, u32 u4Entropy);
// Mixes n bytes in, each counted as entropy.
void RandSeed(const void* pvBuf, u32 n);

// --- Library entries ---

// Fills pvOut with n random bytes. 0xE0600007 for NULL or n 0, 0xE0600018
// when the pool is missing or unseeded.
u32 TinyRandBytes(void* pvOut, u32 n);
// As TinyRandBytes, after mixing the tick count, process and thread ids and
// pool output into the pool. They count as no entropy: without a kernel
// source the pool stays unseeded and this fails too.
u32 TinyRandBytesSeeded(void* pvOut, u32 n);
// Mixes n bytes into the pool. 0xE0600007 for NULL or n 0.
u32 TinyRandAdd(const void* pvBuf, u32 n);

// --- libcrypto ---

// Makes libcrypto draw its random numbers (big-number ranges, nonces,
// prime candidates) from the pool. The method is process-wide; calls
// nest, and the last TinyRandUninstall puts back the method that was in
// place before. 0xE0600018 when there is no pool or libcrypto refuses.
u32 TinyRandInstall();
void TinyRandUninstall();

#endif
