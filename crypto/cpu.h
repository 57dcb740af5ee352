// Which cores run on the CPU's own instructions. The CPU is asked once; the
// portable code stays for CPUs without them and for tests, which can force
// it through SetCpuCryptoPaths.
#ifndef OVCOMMON_CRYPTO_CPU_H
#define OVCOMMON_CRYPTO_CPU_H

#include <atomic>

#include "ovcommon/runtime/types.h"

// Clang before 16 offers the ARMv8 crypto intrinsics only to a whole
// build for the extension, not to single functions.
#if defined(__x86_64__)
#define OV_CPU_CRYPTO_X86 1
#elif defined(__aarch64__) && \
    (!defined(__clang__) || __clang_major__ >= 16 || defined(__ARM_FEATURE_CRYPTO))
#define OV_CPU_CRYPTO_ARM 1
#endif
#if defined(OV_CPU_CRYPTO_X86) || defined(OV_CPU_CRYPTO_ARM)
#define OV_CPU_CRYPTO 1
#else
#define OV_CPU_CRYPTO 0
#endif

namespace ov {

// One bit a core: AES-NI or ARMv8 AES; the SHA extensions or ARMv8 SHA1 and SHA2.
inline constexpr u32 kCpuAes = 1, kCpuSha1 = 2, kCpuSha256 = 4, kCpuAll = 7;

// The paths the CPU offers.
u32 OfferedCpuCryptoPaths();

// Uses the CPU's instructions for the cores in |mask| that it offers and
// the portable code for the others, process-wide from the next call on.
void SetCpuCryptoPaths(u32 mask);

namespace cpu_detail {
inline constexpr u32 kAsked = 0x100;
extern std::atomic<u32> g_inUse;
u32 AskCpu();
}  // namespace cpu_detail

// True when the core of |path| runs on the CPU's instructions.
inline bool UseCpuPath(u32 path) {
  u32 inUse = cpu_detail::g_inUse.load(std::memory_order_relaxed);
  if ((inUse & cpu_detail::kAsked) == 0) inUse = cpu_detail::AskCpu();
  return (inUse & path) != 0;
}

}  // namespace ov

// Runs |call| and returns from the enclosing void function when the core of
// |path| is on the CPU's instructions.
#if OV_CPU_CRYPTO
#define OV_ON_CPU_PATH(path, call) \
  do {                             \
    if (ov::UseCpuPath(path)) {    \
      call;                        \
      return;                      \
    }                              \
  } while (0)
#else
#define OV_ON_CPU_PATH(path, call) \
  do {                             \
  } while (0)
#endif

#endif
