// One log record as one line of text. The ring is writable by every local
// account, so nothing in a record is trusted: strings are measured within
// their fields, and control characters are escaped so that a record cannot
// drive the terminal or fake further lines.
#ifndef OVLOGREAD_RECORD_TEXT_H
#define OVLOGREAD_RECORD_TEXT_H

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "ovcommon/runtime/logrecord.h"

namespace ovlogread {

inline void AppendEscaped(std::string* out, const char* field, size_t capacity) {
  static const char kHex[] = "0123456789abcdef";
  const size_t n = strnlen(field, capacity);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c >= 0x20 && c != 0x7F) {
      out->push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '\t') {
      out->append("\\t");
    } else if (c == '\r') {
      out->append("\\r");
    } else {
      const char esc[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      out->append(esc, 4);
    }
  }
}

// "YYYY-MM-DD HH:MM:SS.uuuuuu" in local time; the raw count when the value
// lies outside what the calendar functions take.
inline void AppendTime(std::string* out, u64 u8Time) {
  char buf[64];
  if (u8Time >= OV_LOG_TIME_UNIX_EPOCH) {
    const u64 micros = (u8Time - OV_LOG_TIME_UNIX_EPOCH) / 10;
    const time_t seconds = static_cast<time_t>(micros / 1000000);
    struct tm tm;
    if (localtime_r(&seconds, &tm) != nullptr && tm.tm_year + 1900 <= 9999) {
      const size_t n = strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
      snprintf(buf + n, sizeof(buf) - n, ".%06u", static_cast<unsigned>(micros % 1000000));
      out->append(buf);
      return;
    }
  }
  snprintf(buf, sizeof(buf), "@%llu", static_cast<unsigned long long>(u8Time));
  out->append(buf);
}

// Appends "<time> L<level> pid=<pid> tid=<tid> <file>:<line> <text>\n".
inline void AppendRecordLine(std::string* out, const LogRecord& rec) {
  AppendTime(out, OvLogRecordGetTime(&rec));
  char buf[96];
  snprintf(buf, sizeof(buf), " L%u pid=%u tid=%u ", rec.u4Level, rec.u4ProcessId, rec.u4ThreadId);
  out->append(buf);
  AppendEscaped(out, rec.szFile, sizeof(rec.szFile));
  snprintf(buf, sizeof(buf), ":%u ", rec.u4Line);
  out->append(buf);
  AppendEscaped(out, rec.szText, sizeof(rec.szText));
  out->push_back('\n');
}

}  // namespace ovlogread

#endif
