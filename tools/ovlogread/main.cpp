// ovlogread: takes the records out of the shared-memory log ring and prints
// them as text, one line each. It attaches as a reader, so writers that find
// the ring full wait for it instead of dropping records while it runs.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/shmlog.h"
#include "ovcommon/runtime/sys.h"
#include "tools/ovlogread/record_text.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void Usage(FILE* out) {
  fprintf(out,
          "usage: ovlogread [-f | -e] [-p PID] [-i MS]\n"
          "Prints the records of the log ring " OV_SHMLOG_NAME
          " as text, taking them out of the ring:\n"
          "  time level pid tid file:line text\n"
          "  -e      exit as soon as the ring is empty (the default)\n"
          "  -f      follow: keep waiting for new records until SIGINT or SIGTERM\n"
          "  -p PID  show only the records of process PID (the others are taken out too)\n"
          "  -i MS   with -f, how long to wait when the ring is empty (default 10)\n");
}

bool ParseU32(const char* text, u32* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v > UINT32_MAX) return false;
  *value = static_cast<u32>(v);
  return true;
}

// Drains (or follows) the ring; the ring is closed before this returns.
int ReadRing(bool follow, bool onlyPid, u32 pid, u32 idleMs) {
  COvShmLogger ring;
  if (!ring.Open(1)) {
    fprintf(stderr, "ovlogread: cannot open the log ring " OV_SHMLOG_NAME "\n");
    return 1;
  }
  std::vector<LogRecord> records(64);
  std::string text;
  int rc = 0;
  while (!g_stop) {
    const u32 n = ring.Read(records.data(), static_cast<u32>(records.size()));
    text.clear();
    for (u32 i = 0; i < n; ++i) {
      if (!onlyPid || records[i].u4ProcessId == pid) ovlogread::AppendRecordLine(&text, records[i]);
    }
    if (!text.empty() && fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
      rc = 1;  // the output is gone (a closed pipe): nobody to print for
      break;
    }
    if (n == 0) {
      if (!follow) break;
      if (fflush(stdout) != 0) {
        rc = 1;
        break;
      }
      // Reading beats the heartbeat, so waiting writers keep waiting for us.
      OvSleep(idleMs);
    }
  }
  if (fflush(stdout) != 0) rc = 1;
  ring.Close();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  bool follow = false;
  bool onlyPid = false;
  u32 pid = 0;
  u32 idleMs = 10;
  int opt;
  while ((opt = getopt(argc, argv, "efp:i:h")) != -1) {
    switch (opt) {
      case 'e':
        follow = false;
        break;
      case 'f':
        follow = true;
        break;
      case 'p':
        if (!ParseU32(optarg, &pid)) {
          fprintf(stderr, "ovlogread: bad process id '%s'\n", optarg);
          return 2;
        }
        onlyPid = true;
        break;
      case 'i':
        if (!ParseU32(optarg, &idleMs) || idleMs == 0 || idleMs > 1000) {
          fprintf(stderr, "ovlogread: the wait must be 1 to 1000 ms\n");
          return 2;
        }
        break;
      case 'h':
        Usage(stdout);
        return 0;
      default:
        Usage(stderr);
        return 2;
    }
  }
  if (optind != argc) {
    Usage(stderr);
    return 2;
  }

  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The ring's named mutex needs the process's file registry; attaching it
  // here lets the tool remove the registry segment again when it ends.
  FileRefInit();
  const int rc = ReadRing(follow, onlyPid, pid, idleMs);
  FileRefUninit();
  return rc;
}
