// One OvLogPrint into the log ring with 1, 4 and 15 threads, beside the
// memory traffic a record cannot avoid (zeroing and copying two 5 KB
// buffers: the text and the record), and one record into the log file.
// The run gets a private /dev/shm so that it never writes into the
// machine's real "/OvShmLog-4b1a"; without the privilege for that the log
// benchmarks are skipped.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ovcommon.h"

namespace {

bool PrivateShm() {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("ovbench", "/dev/shm", "tmpfs", 0, "size=1g,mode=1777") == 0;
}

// Before main: unshare must run while the process has one thread.
const bool gs_bPrivateShm = PrivateShm();

void SetRecordRate(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(LogRecord)));
}

// What every record must touch: the 4097-byte text zeroed, the 5120-byte
// record zeroed and the text copied in, and the record copied into its
// slot. Argument 0 copies into a few slots that stay in the cache; 1 into
// slots as many and as large as the ring's, so that every copy lands in
// memory the cache no longer holds, as it does in the ring.
void BM_RecordMemoryTraffic(benchmark::State& state) {
  static u8 hot[64][sizeof(LogRecord)];
  static u8* cold = static_cast<u8*>(calloc(OV_SHMLOG_CAPACITY, sizeof(LogRecord)));
  const bool ringSized = state.range(0) != 0;
  const u32 mask = ringSized ? OV_SHMLOG_CAPACITY - 1 : 63;
  u8* slots = ringSized ? cold : &hot[0][0];
  u32 i = static_cast<u32>(state.thread_index()) * 1021;
  for (auto _ : state) {
    char text[OV_LOG_TEXT_CCH];
    memset(text, 0, sizeof(text));
    benchmark::DoNotOptimize(text);
    LogRecord rec;
    memset(&rec, 0, sizeof(rec));
    memcpy(rec.szText, text, sizeof(text));
    benchmark::DoNotOptimize(&rec);
    memcpy(slots + static_cast<u64>(i++ & mask) * sizeof(LogRecord), &rec, sizeof(rec));
    benchmark::ClobberMemory();
  }
  SetRecordRate(state);
}
BENCHMARK(BM_RecordMemoryTraffic)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(15)->UseRealTime();

// The logger lives for the whole run, as in the plug-in: the ring is mapped
// and its pages touched once, not once per benchmark run.
bool EnsureLogger() {
  static const bool made = [] {
    OvLogCreate();
    return g_pOvLogger != nullptr;
  }();
  return made;
}

// The log call into the ring; with nobody reading, a full ring drops its
// oldest 4096 records, as it does in the plug-in without a reader.
void BM_LogPrintRing(benchmark::State& state) {
  if (!gs_bPrivateShm) {
    state.SkipWithError("needs root for a private /dev/shm");
    return;
  }
  if (state.thread_index() == 0 && !EnsureLogger()) state.SkipWithError("no logger");
  for (auto _ : state) {
    OvLogPrint(1, __FILE__, __LINE__, "Function %s leave, u4Result=%08X", "BM_LogPrintRing", 0u);
  }
  SetRecordRate(state);
}
BENCHMARK(BM_LogPrintRing)->Threads(1)->Threads(4)->Threads(15)->UseRealTime();

// One record into the log file: compression, RC4, the named mutex and one
// positioned write.
void BM_FileRecord(benchmark::State& state) {
  if (!gs_bPrivateShm) {
    state.SkipWithError("needs root for a private /dev/shm");
    return;
  }
  char dir[] = "/tmp/ovbench-filelog-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string path = std::string(dir) + "/OvLogX.dat";
  {
    COvFileLogger sink;
    if (!sink.Open(path.c_str(), 0)) state.SkipWithError("cannot open the log file");
    LogRecord rec;
    memset(&rec, 0, sizeof(rec));
    rec.u4Level = 1;
    snprintf(rec.szFile, sizeof(rec.szFile), "%s", __FILE__);
    snprintf(rec.szText, sizeof(rec.szText), "Function %s leave, u4Result=%08X", "BM_FileRecord", 0u);
    for (auto _ : state) {
      if (!sink.Write(&rec)) {
        state.SkipWithError("write failed");
        break;
      }
    }
  }
  SetRecordRate(state);
  unlink(path.c_str());
  rmdir(dir);
}
BENCHMARK(BM_FileRecord);

}  // namespace
