// Costs of the process-shared objects beside the bare system calls they are
// made of: an uncontended named mutex lock/unlock, and a cross-process
// round trip over two named events (the hand-off latency is half of it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ovcommon.h"

namespace {

// Names of this run only: the benchmarks share the machine's /dev/shm.
std::string Name(const char* what) { return std::string("bench.") + what + "." + std::to_string(getpid()); }

void BM_NamedMutexLockUnlock(benchmark::State& state) {
  MutexHandle* h = nullptr;
  u32 created = 0;
  if (OvMutexCreate(Name("mutex").c_str(), &created, &h) != OV_OK) {
    state.SkipWithError("create failed");
    return;
  }
  const u32 ms = static_cast<u32>(state.range(0));
  for (auto _ : state) {
    OvMutexLock(h, ms);
    OvMutexUnlock(h);
  }
  OvMutexClose(h);
}
BENCHMARK(BM_NamedMutexLockUnlock)->Arg(OV_WAIT_INFINITE)->Arg(100);

// What a named lock and unlock are made of: the record mutex and byte 2.
void BM_BarePthreadRecursiveLockUnlock(benchmark::State& state) {
  pthread_mutex_t* m = LocalMutexCreate();
  for (auto _ : state) {
    pthread_mutex_lock(m);
    pthread_mutex_unlock(m);
  }
  LocalMutexFree(&m);
}
BENCHMARK(BM_BarePthreadRecursiveLockUnlock);

void BM_BareFcntlLockUnlock(benchmark::State& state) {
  const std::string path = "/dev/shm/" + Name("fcntl");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  struct flock lock = {};
  lock.l_whence = SEEK_SET;
  lock.l_start = 2;
  lock.l_len = 1;
  const int cmd = state.range(0) ? F_SETLK : F_SETLKW;
  for (auto _ : state) {
    lock.l_type = F_WRLCK;
    fcntl(fd, cmd, &lock);
    lock.l_type = F_UNLCK;
    fcntl(fd, F_SETLKW, &lock);
  }
  close(fd);
  unlink(path.c_str());
}
BENCHMARK(BM_BareFcntlLockUnlock)->Arg(0)->Arg(1);

// A child that answers every "ping" with a "pong" until it is killed.
template <typename Answer>
pid_t StartEcho(Answer answer) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (;;) answer();
  }
  return pid;
}

void StopEcho(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void BM_NamedEventRoundTrip(benchmark::State& state) {
  EventHandle *ping = nullptr, *pong = nullptr;
  u32 created = 0;
  if (OvEventCreate(Name("ping").c_str(), &created, &ping) != OV_OK ||
      OvEventCreate(Name("pong").c_str(), &created, &pong) != OV_OK) {
    state.SkipWithError("create failed");
    return;
  }
  const pid_t child = StartEcho([&] {
    OvEventWait(ping, OV_WAIT_INFINITE);
    OvEventSet(pong);
  });
  for (auto _ : state) {
    OvEventSet(ping);
    OvEventWait(pong, OV_WAIT_INFINITE);
  }
  StopEcho(child);
  OvEventClose(ping);
  OvEventClose(pong);
}
BENCHMARK(BM_NamedEventRoundTrip)->UseRealTime();

// The same round trip with the bare calls an event is made of: a set is
// semctl(SETVAL 1), a wait semop(-1). Argument 1 gives with semop(+1)
// instead, for reference.
void BM_BareSemaphoreRoundTrip(benchmark::State& state) {
  const int id = semget(IPC_PRIVATE, 2, IPC_CREAT | 0600);
  if (id < 0) {
    state.SkipWithError("semget failed");
    return;
  }
  const bool bSemop = state.range(0) != 0;
  auto give = [&](unsigned short sem) {
    if (bSemop) {
      struct sembuf op = {sem, 1, 0};
      semop(id, &op, 1);
    } else {
      semctl(id, sem, SETVAL, 1);
    }
  };
  auto take = [&](unsigned short sem) {
    struct sembuf op = {sem, -1, 0};
    semop(id, &op, 1);
  };
  const pid_t child = StartEcho([&] {
    take(0);
    give(1);
  });
  for (auto _ : state) {
    give(0);
    take(1);
  }
  StopEcho(child);
  semctl(id, 0, IPC_RMID);
}
BENCHMARK(BM_BareSemaphoreRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

// Leaves no registry segment behind in the machine's /dev/shm.
struct DetachAtExit {
  ~DetachAtExit() { FileRefUninit(); }
} g_detach;

}  // namespace
