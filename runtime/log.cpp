#include "ovcommon/runtime/log.h"

#include <cstdarg>
#include <cstring>

#include "ovcommon/runtime/safestr.h"

ILogger* g_pOvLogger = nullptr;

void OvLogPrint(u32 u4Level, const char* pszFile, u32 u4Line, const char* pszFormat, ...) {
  if (pszFormat == nullptr) return;
  char text[OV_LOG_TEXT_CCH];
  memset(text, 0, sizeof(text));
  va_list args;
  va_start(args, pszFormat);
  // A text that does not fit is cut; the cut text is still written.
  OvStrVPrintf(text, sizeof(text), pszFormat, args);
  va_end(args);
  ILogger* logger = g_pOvLogger;
  if (logger != nullptr) logger->Write(u4Level, pszFile, u4Line, text);
}
