// The pool's kernel sources, replaceable so that a test can take them away
// or make them misbehave. Not part of the installed headers.
#ifndef OVCOMMON_CRYPTO_RAND_INTERNAL_H
#define OVCOMMON_CRYPTO_RAND_INTERNAL_H

#include <sys/types.h>

#include <cstddef>

struct RandKernelSources {
  // getrandom(2), or NULL for none.
  ssize_t (*pfnGetRandom)(void* pvBuf, size_t n, unsigned int u4Flags);
  // Random devices tried after it while bytes are still missing.
  const char* const* ppszDevices;
  size_t count;
};

// The sources of every later poll; NULL puts back the kernel's own. Set it
// before the pool is in use by other threads.
void RandPoolSetKernelSources(const RandKernelSources* pSources);

#endif
