// The shared-memory log ring: a lock-free queue of 5120-byte log records in
// the POSIX shared-memory object "/OvShmLog-4b1a", written by every process
// that logs and drained by a separate reader process.
#ifndef OVCOMMON_RUNTIME_SHMLOG_H
#define OVCOMMON_RUNTIME_SHMLOG_H

#include "ovcommon/runtime/logrecord.h"
#include "ovcommon/runtime/types.h"

struct MutexHandle;

#define OV_SHMLOG_NAME "/OvShmLog-4b1a"
#define OV_SHMLOG_MUTEX_NAME "{OvMutexForShmLog-4b1a}"

enum : u32 {
  OV_SHMLOG_CAPACITY = 32768,    // slots of the ring; at most 32767 queued
  OV_SHMLOG_HEADER_SIZE = 64,
  OV_SHMLOG_DROP_COUNT = 4096,   // records a full ring with no live reader drops
};

// The ring's header at offset 0 of the shared object; slots of one
// LogRecord (5120 bytes) each follow at offset 64.
// The three indices run freely over 32 bits and are reduced to a slot only
// when used. All words are accessed atomically.
struct LockfreeQueueHeader {
  u32 u4Capacity;    // slots, a power of two
  u32 u4Reserve;     // next slot a writer claims
  u32 u4Read;        // oldest record not yet taken
  u32 u4Commit;      // every slot before it holds a complete record
  u32 u4Heartbeat;   // bumped by a reader on every read, skip or beat
  u32 u4ReaderCount; // attached readers
  u8 abReserved[40];
};
static_assert(sizeof(LockfreeQueueHeader) == OV_SHMLOG_HEADER_SIZE);

// A view of one mapped ring. Detached until Attach succeeds; every operation
// on a detached queue (or one whose shared capacity word changed) does nothing
// and returns its failure value.
class CLockfreeArrayQueue {
 public:
  CLockfreeArrayQueue() = default;
  virtual ~CLockfreeArrayQueue() = default;
  CLockfreeArrayQueue(const CLockfreeArrayQueue&) = delete;
  CLockfreeArrayQueue& operator=(const CLockfreeArrayQueue&) = delete;

  // Bytes a ring of u4Capacity slots needs: capacity * 5120 + 65; 0 for 0.
  static u64 RequiredSize(u32 u4Capacity);

  // Attaches to the ring at pvHeader of cbMapped bytes. A new ring
  // (bExisting false) is zeroed and given its capacity; an existing one must
  // already carry u4Capacity. Fails on NULL, a capacity that is 0 or not a
  // power of two, a mapping too small, or a queue already attached.
  bool Attach(void* pvHeader, u64 cbMapped, u32 u4Capacity, bool bExisting);
  // Forgets the header; the mapping is the caller's.
  void Detach();
  // Attached, with the shared capacity word still the one seen at attach.
  bool IsValid() const;
  // The slot that index u4Index names.
  u32 SlotIndex(u32 u4Index) const;

  // Stores one record: 0 stored, -1 full, 1 detached. Writers commit in claim
  // order; a writer whose slot stays uncommitted through 1000 checks and
  // 100 ms is taken to be dead and its slot is committed past.
  i32 Push(const LogRecord* pRecord);
  // Takes up to *pu4Count of the oldest complete records into pRecords,
  // oldest first. 0 with *pu4Count >= 1 taken; -1 empty; 1 when the count is
  // 0, the buffer NULL or the queue detached. *pu4Count receives the number.
  i32 Pop(LogRecord* pRecords, u32* pu4Count);
  // Drops up to min(u4Count, capacity) of the oldest complete records with one
  // compare-and-swap: true when nothing was to drop or the swap succeeded.
  bool Discard(u32 u4Count);

  // Records claimed and not yet taken (reserve - read, modulo 2^32).
  u32 GetCount() const;
  u32 GetHeartbeat() const;
  u32 GetReaderCount() const;
  // Adds 1 to the heartbeat.
  bool Beat();
  // Reader count + 1; false when it is already 0xFFFFFFFF.
  bool AddReader();
  // Reader count - 1; false when it is already 0.
  bool RemoveReader();
  // One compare-and-swap of the reader count to 0; true when it succeeded.
  bool ResetReaders();

 private:
  u8* SlotAddress(u32 u4Index) const;

  LockfreeQueueHeader* m_pHeader = nullptr;
  u32 m_u4Capacity = 0;
};

// The ring sink: opens (creating if needed) and maps "/OvShmLog-4b1a" under
// the named mutex "{OvMutexForShmLog-4b1a}", writes records with the
// full-ring policy, and on the reader side takes them out.
class COvShmLogger {
 public:
  COvShmLogger();
  virtual ~COvShmLogger();
  COvShmLogger(const COvShmLogger&) = delete;
  COvShmLogger& operator=(const COvShmLogger&) = delete;

  // Maps and attaches the ring; a reader (bReader non-zero) also counts
  // itself in the header. True when open, also when it already was.
  bool Open(u8 bReader);
  // Unmaps the ring (a reader uncounts itself); false when not open. The
  // shared object stays.
  bool Close();
  // Stores one record. A full ring waits while a reader keeps beating; with
  // a silent reader it waits about 100 ms, then drops the 4096 oldest records
  // and forgets the readers; with no reader it drops them at once.
  bool Write(const LogRecord* pRecord);
  // Reader side: beats, then takes up to u4Count records; returns how many
  // (0 when none or not open).
  u32 Read(LogRecord* pRecords, u32 u4Count);
  // Reader side: beats, then drops up to u4Count oldest records (0: a whole
  // ring's worth). False when not open.
  bool Skip(u32 u4Count);
  // Reader side: beats. False when not open.
  bool Heartbeat();
  bool IsOpen() const;

 private:
  bool MapRing(bool* pbExisting);

  MutexHandle* m_hMutex = nullptr;
  bool m_bOpen = false;
  bool m_bReader = false;
  CLockfreeArrayQueue* m_pQueue = nullptr;
  void* m_pvMapped = nullptr;
  u64 m_cbMapped = 0;
};

#endif
