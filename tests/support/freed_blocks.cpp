#include "support/freed_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef OV_FREE_HOOK_BY_SANITIZER
// The sanitizer runtimes of GCC and clang both export these; GCC ships no
// header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace ovtest {
namespace {

// Blocks are stored as [u64 length][bytes], one after another, in one
// mapping made once: the hook runs inside free() and must not allocate.
constexpr size_t kStoreSize = size_t{256} << 20;

u_char* g_store = nullptr;
std::atomic<size_t> g_used{0};
std::atomic<size_t> g_blocks{0};
std::atomic<bool> g_full{false};
std::atomic<bool> g_recording{false};

#ifdef OV_FREE_HOOK_BY_SANITIZER
// The runtime installs hooks only in pairs.
void SanitizerMallocHook(const volatile void*, size_t) {}

void SanitizerFreeHook(const volatile void* p) {
  if (p == nullptr || !g_recording.load(std::memory_order_acquire)) return;
  const void* q = const_cast<const void*>(p);
  RecordFreedBlock(q, __sanitizer_get_allocated_size(q));
}
#endif

void EnsureStore() {
  if (g_store != nullptr) return;
  void* m = mmap(nullptr, kStoreSize, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) abort();
  g_store = static_cast<u_char*>(m);
#ifdef OV_FREE_HOOK_BY_SANITIZER
  // Hooks cannot be removed; the one installed stays and checks the flag.
  __sanitizer_install_malloc_and_free_hooks(SanitizerMallocHook, SanitizerFreeHook);
#endif
}

template <typename F>
void ForEachBlock(F&& f) {
  size_t used = g_used.load(std::memory_order_acquire);
  if (used > kStoreSize) used = kStoreSize;
  size_t off = 0;
  while (off + sizeof(uint64_t) <= used) {
    uint64_t n;
    memcpy(&n, g_store + off, sizeof(n));
    off += sizeof(n);
    if (off + n > used) break;
    if (f(g_store + off, static_cast<size_t>(n))) return;
    off += static_cast<size_t>((n + 7) & ~uint64_t{7});
  }
}

}  // namespace

void RecordFreedBlock(const void* p, size_t n) {
  if (!g_recording.load(std::memory_order_acquire) || p == nullptr) return;
  const size_t need = sizeof(uint64_t) + ((n + 7) & ~size_t{7});
  const size_t off = g_used.fetch_add(need, std::memory_order_acq_rel);
  if (off + need > kStoreSize) {
    g_full.store(true);
    return;
  }
  const uint64_t len = n;
  memcpy(g_store + off, &len, sizeof(len));
  memcpy(g_store + off + sizeof(len), p, n);
  g_blocks.fetch_add(1);
}

FreedBlocks::FreedBlocks() {
  EnsureStore();
  g_used.store(0);
  g_blocks.store(0);
  g_full.store(false);
  g_recording.store(true, std::memory_order_release);
}

FreedBlocks::~FreedBlocks() { Stop(); }

void FreedBlocks::Stop() { g_recording.store(false, std::memory_order_release); }

bool FreedBlocks::Contains(const void* p, size_t n) const {
  if (n == 0) return false;
  bool found = false;
  ForEachBlock([&](const u_char* block, size_t len) {
    found = len >= n && memmem(block, len, p, n) != nullptr;
    return found;
  });
  return found;
}

bool FreedBlocks::ContainsSecret(const void* p, size_t n) const {
  if (n == 0) return false;
  const auto* b = static_cast<const unsigned char*>(p);
  std::vector<SecretBytes> forms;
  forms.emplace_back(b, b + n);
  forms.emplace_back(std::make_reverse_iterator(b + n), std::make_reverse_iterator(b));
  for (size_t w : {size_t{4}, size_t{8}}) {
    if (n % w != 0) continue;
    SecretBytes swapped(b, b + n);
    for (size_t i = 0; i < n; i += w) std::reverse(swapped.begin() + i, swapped.begin() + i + w);
    forms.push_back(std::move(swapped));
  }
  // Pieces overlap by half, so a run of the secret left anywhere is seen.
  const size_t piece = n <= 16 ? n : std::clamp<size_t>(n / 2, 16, 32);
  for (const SecretBytes& f : forms) {
    for (size_t at = 0;; at += piece / 2) {
      at = std::min(at, n - piece);
      if (Contains(f.data() + at, piece)) return true;
      if (at + piece == n) break;
    }
  }
  return false;
}

size_t FreedBlocks::Blocks() const { return g_blocks.load(); }

bool FreedBlocks::Complete() const { return !g_full.load(); }

}  // namespace ovtest
