// Rings on anonymous shared mappings, and records that carry their writer and
// sequence number in every word so that a torn copy is seen.
#ifndef OV_TEST_RING_FIXTURE_H
#define OV_TEST_RING_FIXTURE_H

#include <sched.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "ovcommon/runtime/shmlog.h"

namespace ovtest {

class AnonRing {
 public:
  explicit AnonRing(u32 capacity, bool attach = true)
      : size_(CLockfreeArrayQueue::RequiredSize(capacity)) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<u8*>(p);
    if (attach && base_ != nullptr) queue.Attach(base_, size_, capacity, false);
  }
  ~AnonRing() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  AnonRing(const AnonRing&) = delete;
  AnonRing& operator=(const AnonRing&) = delete;

  u8* base() const { return base_; }
  u64 size() const { return size_; }
  LockfreeQueueHeader* header() const { return reinterpret_cast<LockfreeQueueHeader*>(base_); }

  CLockfreeArrayQueue queue;

 private:
  u64 size_;
  u8* base_;
};

inline u32 RecordWord(u32 writer, u32 seq, u32 i) {
  return (writer * 0x9E3779B1u) ^ (seq * 0x85EBCA77u) ^ (i * 0xC2B2AE3Du);
}

// Every word of the record is a function of (writer, seq, position).
inline void FillTagged(LogRecord* rec, u32 writer, u32 seq) {
  u32 words[OV_LOG_RECORD_SIZE / 4];
  words[0] = writer;
  words[1] = seq;
  for (u32 i = 2; i < OV_LOG_RECORD_SIZE / 4; ++i) words[i] = RecordWord(writer, seq, i);
  memcpy(rec, words, sizeof(words));
}

// False when the record is not one FillTagged wrote whole.
inline bool ReadTagged(const LogRecord* rec, u32* writer, u32* seq) {
  u32 words[OV_LOG_RECORD_SIZE / 4];
  memcpy(words, rec, sizeof(words));
  for (u32 i = 2; i < OV_LOG_RECORD_SIZE / 4; ++i) {
    if (words[i] != RecordWord(words[0], words[1], i)) return false;
  }
  *writer = words[0];
  *seq = words[1];
  return true;
}

// The queue takes a writer for dead once the commit index has stood still
// for 100 ms, counted in whole-millisecond ticks. A slot held for less than
// this must never be committed past.
inline constexpr std::chrono::microseconds kDeadWriterTime{99000};

// Pushes rec, retrying while the ring is full. True when the push that stored
// it lasted kDeadWriterTime or more: its writer may have been descheduled
// with the slot claimed and rightly taken for dead.
inline bool PushMayBeOvertaken(CLockfreeArrayQueue& q, const LogRecord* rec) {
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    const i32 rc = q.Push(rec);
    if (rc != -1) return rc == 0 && std::chrono::steady_clock::now() - start >= kDeadWriterTime;
    sched_yield();
  }
}

// Counts what a reader took out of a ring that tagged writers filled.
struct Tally {
  explicit Tally(u32 writers) : next(writers, 0) {}

  void Take(const LogRecord* recs, u32 n) {
    for (u32 i = 0; i < n; ++i) {
      u32 w = 0, s = 0;
      if (!ReadTagged(&recs[i], &w, &s) || w >= next.size()) {
        ++torn;
        continue;
      }
      if (s != next[w]) ++misordered;
      if (s < next[w]) ++backwards;
      next[w] = s + 1;
    }
    total += n;
  }

  // Every writer's records 0..perWriter-1 arrived once, whole and in order.
  // A push that may have been overtaken (see PushMayBeOvertaken) can spoil
  // its own slot and, with its late copy, one slot reused meanwhile; each
  // costs one torn or stale record and up to two breaks in a writer's order.
  // Every slot is still committed, so the total stays exact.
  bool Complete(u32 perWriter, std::string* why, u32 overtakable = 0) const {
    *why = "total " + std::to_string(total) + ", torn " + std::to_string(torn) + ", misordered " +
           std::to_string(misordered);
    u32 faults = torn + misordered;
    for (u32 w = 0; w < next.size(); ++w) {
      if (next[w] != perWriter) {
        *why += ", writer " + std::to_string(w) + " ended at " + std::to_string(next[w]);
        ++faults;
      }
    }
    if (overtakable != 0) {
      *why += ", pushes that may have been overtaken " + std::to_string(overtakable);
    }
    return total == next.size() * perWriter && faults <= 6 * overtakable;
  }

  std::vector<u32> next;
  // backwards: a record older than one already taken from its writer.
  u32 total = 0, torn = 0, misordered = 0, backwards = 0;
};

}  // namespace ovtest

#endif
