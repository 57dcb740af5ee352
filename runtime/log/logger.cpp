// COvLogger and the global logger's functions.
#include "ovcommon/runtime/logger.h"

#include <pthread.h>
#include <sched.h>

#include <cstdarg>
#include <cstring>
#include <new>

#include "ovcommon/runtime/codepage.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/sys.h"

namespace {

// The logger OvLogCreate made; g_pOvLogger points to it while it lives.
COvLogger* gs_pLogger = nullptr;

constexpr i32 kGb18030 = 54936;
constexpr u32 kHexChunk = 2048;

// getpid is a system call every time, a large share of a record's cost;
// the id changes only in a forked child, which clears the cached copy.
std::atomic<u32> gs_u4Pid{0};
pthread_once_t gs_pidOnce = PTHREAD_ONCE_INIT;

void ForgetPid() { gs_u4Pid.store(0, std::memory_order_relaxed); }
void WatchForks() { pthread_atfork(nullptr, nullptr, ForgetPid); }

u32 CurrentProcessId() {
  u32 pid = gs_u4Pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = OvGetProcessId();
    gs_u4Pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

LoggerConfig DefaultConfig() {
  LoggerConfig c;
  memset(&c, 0, sizeof(c));
  c.u4SinkType = OV_LOG_SINK_RING;
  return c;
}

}  // namespace

COvLogger::COvLogger() {
  memset(&m_config, 0, sizeof(m_config));
  memset(&m_process, 0, sizeof(m_process));
  OvMutexCreateSimple(nullptr, &m_hConfigMutex);
  pthread_once(&gs_pidOnce, WatchForks);
}

COvLogger::~COvLogger() {
  QuiesceWriters();
  m_shmSink.Close();
  m_fileSink.Close(false);
  if (m_hConfigMutex != nullptr) OvMutexClose(m_hConfigMutex);
  m_hConfigMutex = nullptr;
}

// Stops new writes from reaching any sink and waits for those inside one.
void COvLogger::QuiesceWriters() {
  m_u4ActiveSink.store(OV_LOG_SINK_NONE);
  while (m_u4Writers.load() != 0) sched_yield();
}

bool COvLogger::OpenSink(const LoggerConfig* pConfig) {
  switch (pConfig->u4SinkType) {
    case OV_LOG_SINK_RING:
      m_fileSink.Close(false);
      return m_shmSink.Open(0);
    case OV_LOG_SINK_FILE:
      m_shmSink.Close();
      return m_fileSink.Open(pConfig->szPath, OV_FILELOG_DEFAULT_LIMIT);
    default:
      m_fileSink.Close(false);
      m_shmSink.Close();
      return true;
  }
}

u32 COvLogger::Configure(const LoggerConfig* pConfig) {
  if (pConfig == nullptr) return OV_E_INVALID_PARAM;
  // Bounded: the sink opens inside wait on locks other accounts can hold.
  const u32 rc = OvMutexLock(m_hConfigMutex, OV_SHARED_LOCK_WAIT_MS);
  if (rc != OV_OK) return rc;
  u32 result = OV_OK;
  if (memcmp(pConfig, &m_config, sizeof(m_config)) != 0) {
    LoggerConfig wanted;
    memcpy(&wanted, pConfig, sizeof(wanted));
    QuiesceWriters();
    if (OpenSink(&wanted)) {
      m_config = wanted;
      // No write is reading the identity now.
      FillProcessInfo(&m_process);
    } else {
      result = OV_E_INVALID_PARAM;
      // Opening closed the previous sink: open it again, or record that
      // there is none, so that configuring it later really reopens it.
      if (!OpenSink(&m_config)) memset(&m_config, 0, sizeof(m_config));
    }
    m_u4ActiveSink.store(m_config.u4SinkType);
  }
  OvMutexUnlock(m_hConfigMutex);
  return result;
}

u32 COvLogger::Write(u32 u4Level, const char* pszFile, u32 u4Line, const char* pszText) {
  m_u4Writers.fetch_add(1);
  const u32 sink = m_u4ActiveSink.load();
  if (sink == OV_LOG_SINK_RING || sink == OV_LOG_SINK_FILE) {
    LogRecord rec;
    memset(&rec, 0, sizeof(rec));
    rec.u4Level = u4Level;
    rec.u4ProcessId = CurrentProcessId();
    if (sink == OV_LOG_SINK_RING) {
      // The identity comes with the ring's records; a forked child keeps
      // its parent's but reports its own process id above.
      rec.u4WordSize = m_process.u4WordSize;
      OvStrCopy(rec.szExeName, sizeof(rec.szExeName), m_process.szExeName);
      OvStrCopy(rec.szAddress, sizeof(rec.szAddress), m_process.szAddress);
      OvStrCopy(rec.szUser, sizeof(rec.szUser), m_process.szUser);
    }
    rec.u4ThreadId = static_cast<u32>(OvGetThreadId());
    rec.u4Line = u4Line;
    OvLogRecordSetTime(&rec, OvLogTimeStamp());
    OvLogRecordSetFile(&rec, pszFile);
    if (pszText != nullptr) OvStrCopy(rec.szText, sizeof(rec.szText), pszText);
    if (sink == OV_LOG_SINK_RING) {
      m_shmSink.Write(&rec);
    } else {
      m_fileSink.Write(&rec);
    }
  }
  m_u4Writers.fetch_sub(1);
  return OV_OK;
}

void OvLogCreate() {
  // Nothing may escape into the caller, not even a failed allocation.
  try {
    if (gs_pLogger != nullptr) return;
    COvLogger* logger = new (std::nothrow) COvLogger();
    if (logger == nullptr) return;
    gs_pLogger = logger;
    g_pOvLogger = logger;
    const LoggerConfig config = DefaultConfig();
    logger->Configure(&config);
  } catch (...) {
  }
}

void OvLogDestroy() {
  COvLogger* logger = gs_pLogger;
  if (logger == nullptr) return;
  // Unpublished first, so that new log calls stop reaching it.
  if (g_pOvLogger == logger) g_pOvLogger = nullptr;
  gs_pLogger = nullptr;
  delete logger;
}

u32 OvLogConfigure(const LoggerConfig* pConfig) {
  if (pConfig == nullptr) return OV_E_INVALID_PARAM;
  ILogger* logger = g_pOvLogger;
  if (logger == nullptr) return OV_E_NOT_INITIALISED;
  return logger->Configure(pConfig);
}

void OvLogPrintW(u32 u4Level, const char* pszFile, u32 u4Line, const wchar_t* pszFormat, ...) {
  if (pszFormat == nullptr) return;
  wchar_t wide[OV_LOG_TEXT_CCH] = {};
  char text[OV_LOG_TEXT_CCH] = {};
  va_list args;
  va_start(args, pszFormat);
  OvWcsVPrintf(wide, OV_LOG_TEXT_CCH, pszFormat, args);
  va_end(args);
  u32 len = sizeof(text);
  if (OvWideToCodePage(wide, kGb18030, text, &len) != OV_OK) return;
  ILogger* logger = g_pOvLogger;
  if (logger != nullptr) logger->Write(u4Level, pszFile, u4Line, text);
}

void OvLogHexDump(u32 u4Level, const char* pszFile, u32 u4Line, const void* pvData, u32 u4Len) {
  if (pvData == nullptr || u4Len == 0) return;
  const u8* p = static_cast<const u8*>(pvData);
  for (u32 done = 0; done < u4Len;) {
    const u32 n = u4Len - done < kHexChunk ? u4Len - done : kHexChunk;
    char text[OV_LOG_TEXT_CCH] = {};
    OvBytesToHex(p + done, n, text);
    ILogger* logger = g_pOvLogger;
    if (logger != nullptr) logger->Write(u4Level, pszFile, u4Line, text);
    done += n;
  }
}
