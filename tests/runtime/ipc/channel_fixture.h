// Shared pieces of the channel tests: descriptors, a peer process running
// channel_helper, and looks at the channel's objects from outside.
#ifndef OV_TESTS_CHANNEL_FIXTURE_H
#define OV_TESTS_CHANNEL_FIXTURE_H

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ovcommon/runtime/ipcfile.h"
#include "support/test_support.h"

extern char** environ;

namespace chtest {

inline ConnectDescriptor Descriptor(const std::string& name, u32 capacity = 4096) {
  ConnectDescriptor desc{};
  OvStrCopy(desc.szName, sizeof(desc.szName), name.c_str());
  desc.u4Capacity = capacity;
  return desc;
}

inline std::string BlockPath(const std::string& name) { return std::string(OV_IPC_DIR) + "shm." + name; }

// The shared block's bytes as another process reads them from its file.
// Read from here, closing our own descriptor would drop every lock this
// process holds on the file, and the block would count as unused.
inline std::vector<u8> Snapshot(const std::string& name) {
  const std::string bytes = ovtest::RunCommand("cat '" + BlockPath(name) + "' 2>/dev/null");
  return std::vector<u8>(bytes.begin(), bytes.end());
}

inline u32 Word(const std::vector<u8>& block, size_t index) {
  u32 w = 0;
  if (block.size() >= (index + 1) * 4) memcpy(&w, block.data() + index * 4, 4);
  return w;
}

inline bool AllZero(const std::vector<u8>& block, size_t from, size_t to) {
  for (size_t i = from; i < to && i < block.size(); ++i)
    if (block[i] != 0) return false;
  return true;
}

// True while any file or semaphore set of the channel exists.
inline bool ChannelObjectsExist(const std::string& name) {
  struct stat st;
  for (const char* prefix : {"shm.", "mtx."}) {
    const std::string suffix = prefix[0] == 'm' ? "_Mutex_Communication" : "";
    if (stat((std::string(OV_IPC_DIR) + prefix + name + suffix).c_str(), &st) == 0) return true;
  }
  for (const char* suffix : {"_Event_Request", "_Event_Response", "_Event_Connected"}) {
    const key_t key = static_cast<key_t>(IpcNameHash(OV_IPC_HASH_EVENT, (name + suffix).c_str()));
    if (semget(key, 0, 0) >= 0 || errno != ENOENT) return true;
  }
  return false;
}

inline i64 MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// channel_helper in a child process, its standard output read line by line.
class Peer {
 public:
  explicit Peer(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string path = ovtest::HelperPath("channel_helper");
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    words = ovtest::ChildArgv(path, words);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Peer() {
    Kill();
    if (out_ >= 0) close(out_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // The next line of output without its newline; empty after timeoutMs or
  // at the end of the output.
  std::string ReadLine(int timeoutMs = 10000) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const int left = timeoutMs - static_cast<int>(MsSince(start));
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return "";
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof(chunk));
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Exit status, or -1 when it did not exit normally.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Wait();
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// The library's channel object for the length of a test.
class CommunicationScope {
 public:
  CommunicationScope() { OvCommunicationInit(); }
  ~CommunicationScope() { OvCommunicationUninit(); }
};

}  // namespace chtest

#endif
