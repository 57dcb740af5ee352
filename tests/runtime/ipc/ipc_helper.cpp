// A second process for the IPC tests: reads one command per line on stdin
// and answers one line on stdout. Handles live in numbered slots.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ovcommon.h"

namespace {

constexpr u32 kSlots = 8;
MutexHandle* g_mutex[kSlots];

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
