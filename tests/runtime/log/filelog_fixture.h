// Records and helpers shared by the logging tests and their helper programs.
#ifndef OV_TESTS_FILELOG_FIXTURE_H
#define OV_TESTS_FILELOG_FIXTURE_H

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ovcommon.h"

namespace ovtest {

// Record i of a writer called tag: every field set, the text varying in
// length so that the frames differ in size.
inline LogRecord MakeFileRecord(const std::string& tag, u32 i) {
  LogRecord r;
  memset(&r, 0, sizeof(r));
  r.u4Level = 1 + i % 3;
  OvLogRecordSetFile(&r, ("src/" + tag + ".cpp").c_str());
  OvLogRecordSetTime(&r, OV_LOG_TIME_UNIX_EPOCH + 10000000ull * i);
  r.u4ProcessId = static_cast<u32>(getpid());
  r.u4ThreadId = 7;
  r.u4Line = i;
  std::string text = tag + " record " + std::to_string(i) + " ";
  for (u32 k = 0; k < i % 50; k++) text += static_cast<char>('a' + (i * 7 + k) % 26);
  snprintf(r.szText, sizeof(r.szText), "%s", text.c_str());
  return r;
}

// A logger configuration for the sink, with the log file's path.
inline LoggerConfig LogConfig(u32 sink, const std::string& path = "") {
  LoggerConfig c;
  memset(&c, 0, sizeof(c));
  c.u4SinkType = sink;
  snprintf(c.szPath, sizeof(c.szPath), "%s", path.c_str());
  return c;
}

}  // namespace ovtest

#endif
