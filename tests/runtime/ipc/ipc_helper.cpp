// A second process for the IPC tests: reads one command per line on stdin
// and answers one line on stdout. Handles live in numbered slots; "become"
// and "hold" act as a peer under another account would, without the library.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ovcommon.h"
#include "support/test_support.h"

namespace {

constexpr u32 kSlots = 8;
MutexHandle* g_mutex[kSlots];
ShareMemHandle* g_shm[kSlots];
EventHandle* g_event[kSlots];

u32 Slot(std::istringstream& in) {
  u32 s = 0;
  in >> s;
  return s % kSlots;
}

u32 Number(std::istringstream& in) {
  std::string v;
  in >> v;
  return static_cast<u32>(strtoul(v.c_str(), nullptr, 0));
}

std::string Hex(const std::string& bytes) { return ovtest::HexOf(bytes); }

std::string Code(u32 rc) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%08X", rc);
  return buf;
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd, name;
  in >> cmd;
  u32 created = 0;
  if (cmd == "pid") return std::to_string(getpid());
  if (cmd == "become") {  // become UID: as root, turn into that account; answers the uid
    const uid_t uid = static_cast<uid_t>(Number(in));
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
      return "failed";
    return std::to_string(geteuid());
  }
  if (cmd == "hold") {  // hold PATH BYTE: a write lock on one byte by plain fcntl, kept
    std::string path;
    in >> path;
    const u32 byte = Number(in);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) return "open " + std::to_string(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_size < 3 && ftruncate(fd, 3) != 0)) return "size";
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return fcntl(fd, F_SETLK, &lock) == 0 ? Code(OV_OK) : "lock " + std::to_string(errno);
  }
  if (cmd == "probe") {  // probe PATH: "held" when a write lock on the file cannot be had at once
    std::string path;
    in >> path;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "open " + std::to_string(errno);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_SETLK, &lock) != 0;
    close(fd);
    return held ? "held" : "free";
  }
  if (cmd == "start") return Code(OvCommonInit());
  if (cmd == "stop") return Code(OvCommonUninit());
  if (cmd == "init") return Code(FileRefInit());
  if (cmd == "uninit") return Code(FileRefUninit());
  if (cmd == "mcreate") {
    const u32 s = Slot(in);
    in >> name;
    const u32 rc = OvMutexCreate(name.c_str(), &created, &g_mutex[s]);
    return Code(rc) + " " + std::to_string(created);
  }
  if (cmd == "mopen") {
    const u32 s = Slot(in);
    in >> name;
    return Code(OvMutexOpen(name.c_str(), &g_mutex[s]));
  }
  if (cmd == "mlock") {
    const u32 s = Slot(in);
    return Code(OvMutexLock(g_mutex[s], Number(in)));
  }
  if (cmd == "munlock") return Code(OvMutexUnlock(g_mutex[Slot(in)]));
  if (cmd == "mclose") return Code(OvMutexClose(g_mutex[Slot(in)]));
  if (cmd == "screate") {
    const u32 s = Slot(in);
    in >> name;
    return Code(OvShareMemCreate(name.c_str(), Number(in), &g_shm[s]));
  }
  if (cmd == "sopen") {
    const u32 s = Slot(in);
    in >> name;
    return Code(OvShareMemOpen(0, name.c_str(), &g_shm[s]));
  }
  if (cmd == "sread") {  // sread S OFFSET LENGTH: code and the bytes in hex
    const u32 s = Slot(in);
    const u32 off = Number(in);
    std::string buf(Number(in), '\0');
    const u32 rc = OvShareMemRead(g_shm[s], off, buf.data(), static_cast<u32>(buf.size()));
    return Code(rc) + " " + Hex(buf);
  }
  if (cmd == "swrite") {  // swrite S OFFSET TEXT
    const u32 s = Slot(in);
    const u32 off = Number(in);
    std::string text;
    in >> text;
    return Code(OvShareMemWrite(g_shm[s], off, text.data(), static_cast<u32>(text.size())));
  }
  if (cmd == "slock") {
    const u32 s = Slot(in);
    return Code(OvShareMemLockTimeout(g_shm[s], Number(in)));
  }
  if (cmd == "sunlock") return Code(OvShareMemUnlock(g_shm[Slot(in)]));
  if (cmd == "sclose") return Code(OvShareMemClose(g_shm[Slot(in)]));
  if (cmd == "count") {  // count M S N: N increments of the word at 0 of S under M
    MutexHandle* m = g_mutex[Slot(in)];
    ShareMemHandle* shm = g_shm[Slot(in)];
    const u32 n = Number(in);
    void* pv = nullptr;
    const u32 rc = OvShareMemGetAddress(shm, &pv);
    if (rc != OV_OK) return Code(rc);
    volatile u32* word = static_cast<volatile u32*>(pv);
    for (u32 i = 0; i < n; ++i) {
      const u32 lrc = OvMutexLock(m, OV_WAIT_INFINITE);
      if (lrc != OV_OK) return Code(lrc);
      *word = *word + 1;
      OvMutexUnlock(m);
    }
    return Code(OV_OK);
  }
  if (cmd == "ecreate") {
    const u32 s = Slot(in);
    in >> name;
    const u32 rc = OvEventCreate(name.c_str(), &created, &g_event[s]);
    return Code(rc) + " " + std::to_string(created);
  }
  if (cmd == "eopen") {
    const u32 s = Slot(in);
    in >> name;
    return Code(OvEventOpen(name.c_str(), &g_event[s]));
  }
  if (cmd == "eset") return Code(OvEventSet(g_event[Slot(in)]));
  if (cmd == "ereset") return Code(OvEventReset(g_event[Slot(in)]));
  if (cmd == "ewait") {
    const u32 s = Slot(in);
    return Code(OvEventWait(g_event[s], Number(in)));
  }
  if (cmd == "eclose") return Code(OvEventClose(g_event[Slot(in)]));
  return "unknown " + cmd;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  char line[4096];
  while (fgets(line, sizeof(line), stdin) != nullptr) {
    line[strcspn(line, "\n")] = 0;
    if (strcmp(line, "exit") == 0) break;
    printf("%s\n", Run(line).c_str());
  }
  return 0;
}
