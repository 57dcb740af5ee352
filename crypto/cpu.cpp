// Asks the CPU for its AES and SHA instructions.
#include "crypto/cpu.h"

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace ov {

namespace {

// Returns the kCpu bits for what the CPU reports; on other architectures the result is 0 and the
// portable code runs.
u32 Detect() {
  u32 paths = 0;
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return 0;
  // Taken from leaf 1 now, because the leaf 7 query below overwrites c.
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if ((c & bit_AES) != 0 && ssse3 && sse41) paths |= kCpuAes;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_SHA) != 0 && ssse3 && sse41) {
    paths |= kCpuSha1 | kCpuSha256;
  }
#elif defined(__aarch64__)
  const unsigned long hwcap = getauxval(AT_HWCAP);
  if ((hwcap & HWCAP_AES) != 0) paths |= kCpuAes;
  if ((hwcap & HWCAP_SHA1) != 0) paths |= kCpuSha1;
  if ((hwcap & HWCAP_SHA2) != 0) paths |= kCpuSha256;
#endif
  return paths;
}

u32 Offered() {
  // A local static is initialised once even when threads race, so the CPU is queried a single
  // time.
  static const u32 offered = Detect();
  return offered;
}

}  // namespace

namespace cpu_detail {

std::atomic<u32> g_inUse{0};

u32 AskCpu() {
  const u32 inUse = Offered() | kAsked;
  u32 expected = 0;
  // A concurrent SetCpuCryptoPaths wins.
  if (!g_inUse.compare_exchange_strong(expected, inUse, std::memory_order_relaxed)) return expected;
  return inUse;
}

}  // namespace cpu_detail

u32 OfferedCpuCryptoPaths() { return Offered(); }

void SetCpuCryptoPaths(u32 mask) {
  // Masking with Offered keeps a caller from enabling instructions the CPU lacks. kAsked keeps the
  // value nonzero even for mask 0, so UseCpuPath does not ask again and undo the choice.
  cpu_detail::g_inUse.store((Offered() & mask) | cpu_detail::kAsked, std::memory_order_relaxed);
}

}  // namespace ov
