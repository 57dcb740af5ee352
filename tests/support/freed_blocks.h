// A recorder of freed heap blocks, for tests that a secret was wiped before
// its memory went back to the allocator.
//
// While a FreedBlocks object lives, a copy of every block freed in the
// process (by the library, libcrypto or the C library) is kept, and
// Contains() asks whether some bytes occur in one of them. Under a
// sanitizer the copy is taken by the sanitizer's free hook; otherwise the
// test program replaces free() by writing OV_RECORD_FREED_BLOCKS() once at
// namespace scope in its test file. Realloc that moves a block and the
// allocator's own internal frees are not seen.
//
// Without a sanitizer a block is copied whole (its usable size), so a block
// that the test itself once filled with a secret and that the library is
// handed again would show the test's copy: keep the test's own copies of
// secrets in SecretBytes, whose memory is wiped when it goes back.
#ifndef OV_TEST_FREED_BLOCKS_H
#define OV_TEST_FREED_BLOCKS_H

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "ovcommon/runtime/mem.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OV_FREE_HOOK_BY_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OV_FREE_HOOK_BY_SANITIZER 1
#endif
#endif

namespace ovtest {

class FreedBlocks {
 public:
  FreedBlocks();  // starts recording; one recorder at a time
  ~FreedBlocks();
  FreedBlocks(const FreedBlocks&) = delete;
  FreedBlocks& operator=(const FreedBlocks&) = delete;

  // Stops recording; what was recorded stays readable.
  void Stop();
  // True when the bytes occur inside one block freed while recording.
  bool Contains(const void* p, size_t n) const;
  bool Contains(const std::vector<unsigned char>& bytes) const {
    return Contains(bytes.data(), bytes.size());
  }
  // True when the secret, or a piece of it (16 to 32 bytes), lies in a freed
  // block in one of the forms memory keeps a number in: big-endian, byte-
  // reversed (a BIGNUM's limbs), or with each 4- or 8-byte word reversed (a
  // digest's state words).
  bool ContainsSecret(const void* p, size_t n) const;
  // Number of blocks recorded, and whether every one of them was kept whole
  // (false once the recorder's store ran full).
  size_t Blocks() const;
  bool Complete() const;
};

// An allocator that wipes what it gives back, growth included.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, size_t n) {
    OvMemZero(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const { return true; }
};
using SecretBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

// Called for each block about to be freed; does nothing unless recording.
void RecordFreedBlock(const void* p, size_t n);

}  // namespace ovtest

#ifdef OV_FREE_HOOK_BY_SANITIZER
#define OV_RECORD_FREED_BLOCKS()
#else
#include <malloc.h>
extern "C" void __libc_free(void*);
// Every free() in the process comes here first, the shared libraries' too.
#define OV_RECORD_FREED_BLOCKS()                                \
  extern "C" void free(void* p) {                               \
    if (p != nullptr) ovtest::RecordFreedBlock(p, malloc_usable_size(p)); \
    __libc_free(p);                                             \
  }
#endif

#endif
