// A second process for the ring tests.
//   shmlog_helper write <first writer id> <threads> <records per thread>
//     opens the ring as a writer and writes tagged records from each thread;
//     prints "slow N M": N writes lasted the dead-writer time or more (their
//     slot may have been taken for dead), M the full-ring bound or more
//     (old records may have been dropped); exits 0 when every write succeeded.
//   shmlog_helper small
//     run on a /dev/shm too small for the ring: opening must fail cleanly,
//     for a new object and for a short existing one, which must stay short.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ovcommon/runtime/ipcfile.h"
#include "runtime/log/ring_fixture.h"

namespace {

int Write(u32 first, u32 threads, u32 count) {
  COvShmLogger ring;
  if (!ring.Open(0)) return 2;
  std::atomic<u32> failed{0}, overtakable{0}, outlasted{0};
  std::vector<std::thread> pool;
  for (u32 t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      LogRecord rec;
      for (u32 i = 0; i < count; ++i) {
        ovtest::FillTagged(&rec, first + t, i);
        const auto start = std::chrono::steady_clock::now();
        if (!ring.Write(&rec)) failed++;
        const auto took = std::chrono::steady_clock::now() - start;
        if (took >= ovtest::kDeadWriterTime) overtakable++;
        // Whole tick milliseconds, as the ring counts them.
        if (took >= std::chrono::milliseconds(OV_SHARED_LOCK_WAIT_MS - 1)) outlasted++;
      }
    });
  }
  for (auto& t : pool) t.join();
  printf("slow %u %u\n", overtakable.load(), outlasted.load());
  return failed == 0 ? 0 : 1;
}

int Small() {
  shm_unlink(OV_SHMLOG_NAME);
  COvShmLogger fresh;
  const bool freshOpened = fresh.Open(0);

  shm_unlink(OV_SHMLOG_NAME);
  const int fd = shm_open(OV_SHMLOG_NAME, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd < 0 || ftruncate(fd, 4096) != 0) return 3;
  const u32 capacity = OV_SHMLOG_CAPACITY;
  if (pwrite(fd, &capacity, sizeof(capacity), 0) != sizeof(capacity)) return 3;
  COvShmLogger existing;
  const bool existingOpened = existing.Open(0);
  struct stat st;
  if (fstat(fd, &st) != 0) return 3;
  close(fd);
  printf("fresh=%s existing=%s size=%lld\n", freshOpened ? "opened" : "refused",
         existingOpened ? "opened" : "refused", static_cast<long long>(st.st_size));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "write") == 0) {
    return Write(static_cast<u32>(atoi(argv[2])), static_cast<u32>(atoi(argv[3])),
                 static_cast<u32>(atoi(argv[4])));
  }
  if (argc == 2 && strcmp(argv[1], "small") == 0) return Small();
  fprintf(stderr, "usage: shmlog_helper write FIRST THREADS COUNT | small\n");
  return 64;
}
