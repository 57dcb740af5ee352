// Round trips over the request/response channel against a Unix-domain
// socket echo, each served by its own process: latency with one client,
// requests per second with one and four client threads.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ovcommon.h"

namespace {

// Measures one request and its reply between this process and two echo children, one on the
// library's channel and one on a Unix socket. main sets the two names, forks the servers and waits
// for a ready byte from each, then runs the benchmarks as clients and finally stops and reaps the
// children. The names must be set before the forks, because a child sees only its own copy of the
// globals. kCapacity sizes the channel and the servers' buffers.
constexpr u32 kCapacity = 4096;

std::string g_channelName;
std::string g_socketPath;

ConnectDescriptor Descriptor() {
  ConnectDescriptor desc{};
  OvStrCopy(desc.szName, sizeof(desc.szName), g_channelName.c_str());
  desc.u4Capacity = kCapacity;
  return desc;
}

// write may take fewer bytes than asked, so the loop advances until n reaches 0; a zero length
// succeeds without a call.
bool WriteAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = write(fd, c, n);
    if (w <= 0) return false;
    c += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// End of file counts as failure, as does an error. StartServer depends on this to notice a child
// that exits before sending its ready byte.
bool ReadAll(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t r = read(fd, c, n);
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

volatile sig_atomic_t g_stop = 0;

// Echoes every request as its reply until SIGTERM, then closes the channel
// so that none of its objects stays behind.
[[noreturn]] void ChannelServer(int ready) {
  signal(SIGTERM, [](int) { g_stop = 1; });
  OvCommunicationInit();
  const ConnectDescriptor desc = Descriptor();
  u64 handle = 0;
  if (OvCommConnectAsServer(&desc, &handle) != OV_OK) _exit(1);
  // Sent once the channel exists, so the parent cannot try to connect too early. The failure path
  // above exits without it, and the parent then reads end of file.
  WriteAll(ready, "c", 1);
  std::vector<char> buf(kCapacity);
  while (g_stop == 0) {
    // Passed in as the buffer's capacity and used afterwards as the request's length, so it is set
    // again for every round.
    u32 len = kCapacity;
    if (OvCommListen(handle, buf.data(), &len) != OV_OK) continue;
    const NotifyMessage msg{0, buf.data(), len};
    OvCommNotify(handle, &msg);
  }
  OvCommDisconnect(handle);
  OvCommunicationUninit();
  _exit(0);
}

sockaddr_un SocketAddress() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  OvStrCopy(addr.sun_path, sizeof(addr.sun_path), g_socketPath.c_str());
  return addr;
}

// One echo thread per connection; runs until killed.
[[noreturn]] void SocketServer(int ready) {
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = SocketAddress();
  // bind fails if the path exists, and an earlier run with the same process id may have left one.
  unlink(g_socketPath.c_str());
  if (bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listener, 16) != 0) _exit(1);
  WriteAll(ready, "s", 1);
  for (;;) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::thread([fd] {
      char buf[kCapacity];
      for (;;) {
        // A stream keeps no message borders: a 4096-byte request may arrive in pieces, which are
        // echoed as they come, and the client's ReadAll joins them.
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0 || !WriteAll(fd, buf, static_cast<size_t>(n))) break;
      }
      close(fd);
    }).detach();
  }
}

pid_t StartServer(void (*server)(int)) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    server(fds[1]);
  }
  // Without this close the parent would hold a write end itself, and the read below would block
  // forever after a child died early.
  close(fds[1]);
  char c = 0;
  const bool ok = pid > 0 && ReadAll(fds[0], &c, 1);
  close(fds[0]);
  return ok ? pid : -1;
}

void BM_ChannelRoundTrip(benchmark::State& state) {
  const u32 size = static_cast<u32>(state.range(0));
  const ConnectDescriptor desc = Descriptor();
  u64 handle = 0;
  if (OvCommConnect(&desc, 2000, &handle) != OV_OK) {
    state.SkipWithError("connect failed");
    return;
  }
  std::vector<char> request(size, 'r'), reply(kCapacity);
  for (auto _ : state) {
    if (OvCommCommit(handle, request.data(), size, reply.data(), kCapacity) != OV_OK) {
      state.SkipWithError("commit failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  OvCommDisconnect(handle);
}
// Real time counts the wait for the server process, which the client's CPU time would leave out.
BENCHMARK(BM_ChannelRoundTrip)->Arg(64)->Arg(4096)->Threads(1)->Threads(4)->UseRealTime();

void BM_SocketRoundTrip(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = SocketAddress();
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    state.SkipWithError("connect failed");
    close(fd);
    return;
  }
  std::vector<char> request(size, 'r'), reply(size);
  for (auto _ : state) {
    if (!WriteAll(fd, request.data(), size) || !ReadAll(fd, reply.data(), size)) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  close(fd);
}
BENCHMARK(BM_SocketRoundTrip)->Arg(64)->Arg(4096)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

// The servers are forked before this process uses the library or starts a
// thread, so each child begins with a clean state of its own.
int main(int argc, char** argv) {
  g_channelName = "ovbench-channel-" + std::to_string(getpid());
  g_socketPath = "/tmp/ovbench-" + std::to_string(getpid()) + ".sock";
  const pid_t channelServer = StartServer(ChannelServer);
  const pid_t socketServer = StartServer(SocketServer);
  int status = 1;
  if (channelServer > 0 && socketServer > 0) {
    OvCommunicationInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    OvCommunicationUninit();
    status = 0;
  }
  for (const pid_t pid : {channelServer, socketServer}) {
    // The check does more than skip a failed start: kill with -1 would signal every process this
    // user may signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  unlink(g_socketPath.c_str());
  return status;
}
