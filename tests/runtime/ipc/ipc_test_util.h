// What the IPC tests share: a helper process driven line by line, and the
// views from outside the library (/proc/locks, /proc/self/fd).
#ifndef OV_TESTS_IPC_TEST_UTIL_H
#define OV_TESTS_IPC_TEST_UTIL_H

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ovtest {

// The ipc_helper program as a second process. Call() sends one command and
// returns its one-line answer ("TIMEOUT" when none comes within 20 s).
class IpcChild {
 public:
  IpcChild() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    const std::string path = HelperPath("ipc_helper");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      ExecProgram(path, {path});
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~IpcChild() { Exit(); }
  IpcChild(const IpcChild&) = delete;
  IpcChild& operator=(const IpcChild&) = delete;

  pid_t Pid() const { return pid_; }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
  }

  std::string Reply(int timeout_ms = 20000) {
    std::string line;
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      struct pollfd p = {from_, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return "TIMEOUT";
      char buf[512];
      const ssize_t n = read(from_, buf, sizeof(buf));
      if (n <= 0) return "EOF";
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

  // True when no answer is waiting after timeout_ms (the command blocks).
  bool Silent(int timeout_ms) {
    if (buffer_.find('\n') != std::string::npos) return false;
    struct pollfd p = {from_, POLLIN, 0};
    return poll(&p, 1, timeout_ms) == 0;
  }

  std::string Call(const std::string& line) {
    Send(line);
    return Reply();
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Reap();
  }

  int Exit() {
    if (pid_ <= 0) return -1;
    Send("exit");
    return Reap();
  }

 private:
  int Reap() {
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

// One line of /proc/locks on a given file.
struct FileLockView {
  std::string type;  // "READ" or "WRITE"
  pid_t pid;
  unsigned long start;
  unsigned long end;
};

inline std::vector<FileLockView> LocksOn(const std::string& path) {
  std::vector<FileLockView> out;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return out;
  char dev[64];
  snprintf(dev, sizeof(dev), "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
           static_cast<unsigned long>(st.st_ino));
  std::ifstream f("/proc/locks");
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string id, kind, mode, type, file, start, end;
    pid_t pid = 0;
    if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
    in >> id >> kind >> mode >> type >> pid >> file >> start >> end;
    if (kind != "POSIX" || file != dev) continue;
    out.push_back({type, pid, std::stoul(start), end == "EOF" ? ~0ul : std::stoul(end)});
  }
  return out;
}

// True when /proc/locks shows pid holding a lock of type on byte.
inline bool HoldsLock(const std::string& path, pid_t pid, const std::string& type,
                      unsigned long byte) {
  for (const auto& l : LocksOn(path))
    if (l.pid == pid && l.type == type && l.start <= byte && byte <= l.end) return true;
  return false;
}

// Descriptors of this process open on path.
inline int FdsOn(const std::string& path) {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    char link[4096];
    const std::string p = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t len = readlink(p.c_str(), link, sizeof(link) - 1);
    if (len <= 0) continue;
    link[len] = 0;
    if (path == link) ++n;
  }
  closedir(d);
  return n;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

inline u64 MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
      .count();
}

// The object file of a name, or "" when BuildIpcPath refuses it.
inline std::string IpcPath(const char* name, u32 type) {
  char path[OV_IPC_PATH_CCH];
  return BuildIpcPath(name, type, path, sizeof(path)) ? path : "";
}

inline std::string Code(u32 rc) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%08X", rc);
  return buf;
}

}  // namespace ovtest

#endif
