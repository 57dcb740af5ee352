// The ring's header is shared with every local account: whatever its words
// hold, the queue must stay inside the mapping and hand out at most what was
// asked for.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ovcommon/runtime/shmlog.h"

namespace {

constexpr u32 kCapacity = 8;

u8* Ring() {
  static u8* ring = [] {
    void* p = mmap(nullptr, CLockfreeArrayQueue::RequiredSize(kCapacity), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<u8*>(p);
  }();
  return ring;
}

}  // namespace

// Input: the first 24 header bytes, then one byte per operation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  u8* ring = Ring();
  if (ring == nullptr) return 0;
  const u64 mapped = CLockfreeArrayQueue::RequiredSize(kCapacity);
  CLockfreeArrayQueue q;
  if (!q.Attach(ring, mapped, kCapacity, false)) abort();
  const size_t head = size < 24 ? size : 24;
  memcpy(ring, data, head);
  LogRecord records[kCapacity + 1];
  LogRecord one;
  memset(&one, 0x5A, sizeof(one));
  for (size_t i = head; i < size; ++i) {
    const u8 op = data[i];
    switch (op % 5) {
      case 0: {
        u32 n = op / 5 % (kCapacity + 2);
        const u32 asked = n;
        q.Pop(records, &n);
        if (n > asked) abort();
        break;
      }
      case 1:
        q.Discard(op);
        break;
      case 2: {
        // A commit index behind the reserve would cost the 100 ms wait for a
        // dead writer on every push.
        auto* h = reinterpret_cast<LockfreeQueueHeader*>(ring);
        h->u4Commit = h->u4Reserve;
        q.Push(&one);
        break;
      }
      case 3:
        q.Beat();
        q.AddReader();
        q.RemoveReader();
        break;
      default:
        (void)q.GetCount();
        q.ResetReaders();
        break;
    }
  }
  q.Detach();
  return 0;
}
