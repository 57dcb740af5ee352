// The log call, the logger interface and the process-wide logger pointer.
#ifndef OVCOMMON_RUNTIME_LOG_H
#define OVCOMMON_RUNTIME_LOG_H

#include "ovcommon/runtime/types.h"

enum : u32 {
  OV_LOG_TRACE = 1,  // entry and exit, ordinary outcomes
  OV_LOG_CALLEE = 2, // a callee failed; its code is passed on
  OV_LOG_ERROR = 3,  // a refused argument or a failure found in place
};

enum : u32 {
  OV_LOG_TEXT_CCH = 4097, // 4096 characters and the terminator
  OV_LOG_PATH_CCH = 2048,
};

enum : u32 {
  OV_LOG_SINK_NONE = 0,
  OV_LOG_SINK_RING = 1,
  OV_LOG_SINK_FILE = 2,
};

// Selects the sink; compared and copied as a whole (2052 bytes).
struct LoggerConfig {
  u32 u4SinkType;
  char szPath[OV_LOG_PATH_CCH]; // sink 2 only; empty means the default file
};
static_assert(sizeof(LoggerConfig) == 2052);

class ILogger {
 public:
  virtual u32 Configure(const LoggerConfig* pConfig) = 0;
  virtual u32 Write(u32 u4Level, const char* pszFile, u32 u4Line, const char* pszText) = 0;

 protected:
  ~ILogger() = default;
};

// The global logger; NULL when none exists. Read without a lock.
extern ILogger* g_pOvLogger;

// Formats into 4097 bytes and hands the text to the global logger, if any.
void OvLogPrint(u32 u4Level, const char* pszFile, u32 u4Line, const char* pszFormat, ...)
    __attribute__((format(printf, 4, 5)));

#define OV_LOG(level, ...) OvLogPrint((level), __FILE__, __LINE__, __VA_ARGS__)
// "%s failed due to %s" with the function name and the failed condition.
#define OV_LOG_FAILED(func, cond) OV_LOG(OV_LOG_ERROR, "%s failed due to %s", (func), (cond))
#define OV_LOG_RESULT(code) OV_LOG(OV_LOG_CALLEE, "u4Result = %08X", (unsigned)(code))

#endif
