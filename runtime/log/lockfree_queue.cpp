#include <sched.h>

#include <cstring>

#include "ovcommon/runtime/atomic.h"
#include "ovcommon/runtime/shmlog.h"
#include "ovcommon/runtime/sys.h"

namespace {

// A writer that observes the same uncommitted slot this many times, and for
// at least this long, takes its owner to be dead. The checks alone pass in
// well under a millisecond, and a live writer preempted between claim and
// commit is stalled far longer than that on a busy machine: committing past
// it would publish its half-copied record.
constexpr u32 kDeadWriterChecks = 1000;
constexpr u64 kDeadWriterMs = 100;

inline u32 Min(u32 a, u32 b) { return a < b ? a : b; }

}  // namespace

u64 CLockfreeArrayQueue::RequiredSize(u32 u4Capacity) {
  if (u4Capacity == 0) return 0;
  return static_cast<u64>(u4Capacity) * OV_LOG_RECORD_SIZE + OV_SHMLOG_HEADER_SIZE + 1;
}

bool CLockfreeArrayQueue::Attach(void* pvHeader, u64 cbMapped, u32 u4Capacity, bool bExisting) {
  if (pvHeader == nullptr || u4Capacity == 0 || (u4Capacity & (u4Capacity - 1)) != 0 ||
      RequiredSize(u4Capacity) > cbMapped) {
    return false;
  }
  if (IsValid()) return false;
  auto* header = static_cast<LockfreeQueueHeader*>(pvHeader);
  if (!bExisting) {
    memset(pvHeader, 0, cbMapped);
    OvAtomicStore(&header->u4Capacity, u4Capacity);
  } else if (OvAtomicLoad(&header->u4Capacity) != u4Capacity) {
    return false;
  }
  m_pHeader = header;
  m_u4Capacity = u4Capacity;
  return true;
}

void CLockfreeArrayQueue::Detach() {
  m_pHeader = nullptr;
  m_u4Capacity = 0;
}

bool CLockfreeArrayQueue::IsValid() const {
  if (m_pHeader == nullptr) return false;
  const u32 capacity = OvAtomicLoad(&m_pHeader->u4Capacity);
  return capacity != 0 && capacity == m_u4Capacity;
}

u32 CLockfreeArrayQueue::SlotIndex(u32 u4Index) const { return u4Index & (m_u4Capacity - 1); }

// Slots are addressed with the capacity copied at attach time, so a header
// rewritten by another process can never move a copy outside the mapping.
u8* CLockfreeArrayQueue::SlotAddress(u32 u4Index) const {
  return reinterpret_cast<u8*>(m_pHeader) + OV_SHMLOG_HEADER_SIZE +
         static_cast<u64>(SlotIndex(u4Index)) * OV_LOG_RECORD_SIZE;
}

i32 CLockfreeArrayQueue::Push(const LogRecord* pRecord) {
  if (pRecord == nullptr || !IsValid()) return 1;
  // Every index is read with an atomic load: the words decide which slot
  // bytes may be copied, and the copies must not move before those loads.
  LockfreeQueueHeader* h = m_pHeader;
  u32 checks = 0;
  u32 stalledCommit = 0;
  u64 stalledSince = 0;
  for (;;) {
    const u32 reserve = OvAtomicLoad(&h->u4Reserve);
    const u32 read = OvAtomicLoad(&h->u4Read);
    const u32 commit = OvAtomicLoad(&h->u4Commit);
    if (SlotIndex(reserve + 1) == SlotIndex(read)) return -1;
    if (commit != reserve) {
      // Another writer holds the slot at commit. Only checks that see that
      // same slot still uncommitted count towards declaring it dead: while
      // the commit index moves, the writers in flight are alive.
      if (checks != 0 && commit != stalledCommit) checks = 0;
      stalledCommit = commit;
      if (++checks < kDeadWriterChecks) {
        sched_yield();
        continue;
      }
      // Past the quick checks, sleep rather than spin: the stalled writer
      // may be waiting for this very CPU.
      const u64 now = OvGetTickCount64();
      if (checks == kDeadWriterChecks) stalledSince = now;
      if (now - stalledSince < kDeadWriterMs) {
        OvSleep(1);
        continue;
      }
      if (!OvAtomicCas(&h->u4Commit, commit, reserve)) continue;
    }
    if (!OvAtomicCas(&h->u4Reserve, reserve, reserve + 1)) {
      checks = 0;
      continue;
    }
    memcpy(SlotAddress(reserve), pRecord, OV_LOG_RECORD_SIZE);
    OvAtomicCas(&h->u4Commit, reserve, reserve + 1);
    return 0;
  }
}

i32 CLockfreeArrayQueue::Pop(LogRecord* pRecords, u32* pu4Count) {
  if (pu4Count == nullptr) return 1;
  const u32 wanted = *pu4Count;
  *pu4Count = 0;
  if (wanted == 0 || pRecords == nullptr || !IsValid()) return 1;
  LockfreeQueueHeader* h = m_pHeader;
  for (;;) {
    const u32 read = OvAtomicLoad(&h->u4Read);
    const u32 commit = OvAtomicLoad(&h->u4Commit);
    const u32 taken = Min(wanted, SlotIndex(commit - read));
    if (taken == 0) return -1;
    // The run may wrap past the last slot: copy it in at most two pieces.
    const u32 first = SlotIndex(read);
    const u32 head = Min(taken, m_u4Capacity - first);
    memcpy(pRecords, SlotAddress(read), static_cast<u64>(head) * OV_LOG_RECORD_SIZE);
    if (head < taken) {
      memcpy(pRecords + head, SlotAddress(0), static_cast<u64>(taken - head) * OV_LOG_RECORD_SIZE);
    }
    // A writer that discarded, or another reader, moved the read index while
    // we copied: those copies may be torn, take them again.
    if (OvAtomicCas(&h->u4Read, read, read + taken)) {
      *pu4Count = taken;
      return 0;
    }
  }
}

bool CLockfreeArrayQueue::Discard(u32 u4Count) {
  if (!IsValid()) return false;
  LockfreeQueueHeader* h = m_pHeader;
  const u32 read = OvAtomicLoad(&h->u4Read);
  const u32 commit = OvAtomicLoad(&h->u4Commit);
  const u32 dropped = Min(Min(u4Count, m_u4Capacity), SlotIndex(commit - read));
  if (dropped == 0) return true;
  return OvAtomicCas(&h->u4Read, read, read + dropped) != 0;
}

u32 CLockfreeArrayQueue::GetCount() const {
  if (!IsValid()) return 0;
  return OvAtomicLoad(&m_pHeader->u4Reserve) - OvAtomicLoad(&m_pHeader->u4Read);
}

u32 CLockfreeArrayQueue::GetHeartbeat() const {
  return IsValid() ? OvAtomicLoad(&m_pHeader->u4Heartbeat) : 0;
}

u32 CLockfreeArrayQueue::GetReaderCount() const {
  return IsValid() ? OvAtomicLoad(&m_pHeader->u4ReaderCount) : 0;
}

bool CLockfreeArrayQueue::Beat() {
  if (!IsValid()) return false;
  OvAtomicAdd(&m_pHeader->u4Heartbeat, 1);
  return true;
}

bool CLockfreeArrayQueue::AddReader() {
  if (!IsValid()) return false;
  u32* word = &m_pHeader->u4ReaderCount;
  for (;;) {
    const u32 count = OvAtomicLoad(word);
    if (count == UINT32_MAX) return false;
    if (OvAtomicCas(word, count, count + 1)) return true;
  }
}

bool CLockfreeArrayQueue::RemoveReader() {
  if (!IsValid()) return false;
  u32* word = &m_pHeader->u4ReaderCount;
  for (;;) {
    const u32 count = OvAtomicLoad(word);
    if (count == 0) return false;
    if (OvAtomicCas(word, count, count - 1)) return true;
  }
}

bool CLockfreeArrayQueue::ResetReaders() {
  if (!IsValid()) return false;
  u32* word = &m_pHeader->u4ReaderCount;
  return OvAtomicCas(word, OvAtomicLoad(word), 0) != 0;
}
