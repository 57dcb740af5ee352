#include "ovcommon/runtime/logrecord.h"

#include <pwd.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "ovcommon/runtime/strutil.h"
#include "runtime/logrecord_internal.h"

namespace {

// Copies at most cchOut - 1 bytes of pszSrc and terminates: the identity
// fields are cut silently, not refused.
void CopyCut(char* pszOut, u32 cchOut, const char* pszSrc, u32 cchSrc) {
  const u32 n = cchSrc < cchOut - 1 ? cchSrc : cchOut - 1;
  memcpy(pszOut, pszSrc, n);
  pszOut[n] = 0;
}

}  // namespace

u64 OvLogTimeFromUnix(i64 i8Seconds, u32 u4Micros) {
  return static_cast<u64>(i8Seconds) * 10000000 + static_cast<u64>(u4Micros) * 10 +
         OV_LOG_TIME_UNIX_EPOCH;
}

u64 OvLogTimeStamp() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return OvLogTimeFromUnix(tv.tv_sec, static_cast<u32>(tv.tv_usec));
}

void OvLogRecordSetTime(LogRecord* pRecord, u64 u8Time) {
  memcpy(pRecord->abTime, &u8Time, sizeof(u8Time));
  pRecord->u8Time = u8Time;
}

u64 OvLogRecordGetTime(const LogRecord* pRecord) {
  u64 t;
  memcpy(&t, pRecord->abTime, sizeof(t));
  return t;
}

void OvLogRecordSetFile(LogRecord* pRecord, const char* pszFile) {
  if (pszFile == nullptr) return;
  const u32 len = OvStrLen(pszFile);
  const u32 keep = OV_LOG_FILE_CCH - 1;
  const char* tail = len > keep ? pszFile + (len - keep) : pszFile;
  CopyCut(pRecord->szFile, OV_LOG_FILE_CCH, tail, len > keep ? keep : len);
}

void OvExeNameFromLink(const char* pszLink, char* pszOut, u32 cchOut) {
  if (pszOut == nullptr || cchOut == 0) return;
  pszOut[0] = 0;
  const char* slash = pszLink ? strrchr(pszLink, '/') : nullptr;
  if (slash == nullptr) return;
  CopyCut(pszOut, cchOut, slash + 1, OvStrLen(slash + 1));
}

void FillProcessInfo(ProcessInfo* pInfo) {
  if (pInfo == nullptr) return;
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->u4ProcessId = static_cast<u32>(getpid());

  char link[8192];
  const ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
  if (n > 0) {
    link[n] = 0;  // readlink does not terminate
    OvExeNameFromLink(link, pInfo->szExeName, sizeof(pInfo->szExeName));
  }

  pInfo->u4WordSize = sizeof(void*) * 8;
  CopyCut(pInfo->szAddress, sizeof(pInfo->szAddress), "0.0.0.0", 7);

  // The reentrant form: loggers on several threads fill their records at once.
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    CopyCut(pInfo->szUser, sizeof(pInfo->szUser), found->pw_name, OvStrLen(found->pw_name));
    return;
  }
  char user[OV_LOG_USER_CCH] = "*";
  char login[256] = {};
  if (getlogin_r(login, sizeof(login)) != 0) login[0] = 0;
  CopyCut(user + 1, sizeof(user) - 1, login, OvStrLen(login));
  memcpy(pInfo->szUser, user, sizeof(user));
}
