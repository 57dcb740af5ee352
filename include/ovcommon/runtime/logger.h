// The process's logger: turns each log call into a 5120-byte LogRecord and
// hands it to the configured sink (the shared-memory ring or the log file),
// and the functions that create, configure and destroy it, with the wide
// and hex-dump forms of the log call.
#ifndef OVCOMMON_RUNTIME_LOGGER_H
#define OVCOMMON_RUNTIME_LOGGER_H

#include <atomic>

#include "ovcommon/runtime/filelog.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/logrecord.h"
#include "ovcommon/runtime/shmlog.h"

struct MutexHandle;

class COvLogger : public ILogger {
 public:
  // Prepares both sinks and the configuration mutex; no sink is open.
  COvLogger();
  virtual ~COvLogger();
  COvLogger(const COvLogger&) = delete;
  COvLogger& operator=(const COvLogger&) = delete;

  // Switches to the sink pConfig selects: 1 the ring, 2 the log file at its
  // path (empty: the default file), anything else none. The same
  // configuration again changes nothing. 0xE0600007 when the sink cannot be
  // opened; the previous sink is then opened again.
  u32 Configure(const LoggerConfig* pConfig) override;
  // Stamps one record and hands it to the current sink. Takes no lock.
  u32 Write(u32 u4Level, const char* pszFile, u32 u4Line, const char* pszText) override;

 private:
  bool OpenSink(const LoggerConfig* pConfig);
  void QuiesceWriters();

  COvShmLogger m_shmSink;
  COvFileLogger m_fileSink;
  LoggerConfig m_config;
  MutexHandle* m_hConfigMutex = nullptr;
  ProcessInfo m_process;
  // The sink Write uses, published after the sink is ready, and the writes
  // in flight, so that a sink is closed only when no write is inside it.
  std::atomic<u32> m_u4ActiveSink{OV_LOG_SINK_NONE};
  std::atomic<u32> m_u4Writers{0};
};

// Creates the global logger configured for the ring. Does nothing when it
// exists; a failure leaves no logger and is not reported.
void OvLogCreate();
// Destroys the global logger.
void OvLogDestroy();
// The global logger's Configure: 0xE0600007 for NULL, 0xE060001D when there
// is no logger.
u32 OvLogConfigure(const LoggerConfig* pConfig);

// OvLogPrint for a wide format: the text is logged in GB18030, or dropped
// when it has no GB18030 form.
void OvLogPrintW(u32 u4Level, const char* pszFile, u32 u4Line, const wchar_t* pszFormat, ...);
// Logs the bytes as upper-case hexadecimal, one record per 2048 bytes.
void OvLogHexDump(u32 u4Level, const char* pszFile, u32 u4Line, const void* pvData, u32 u4Len);

#endif
