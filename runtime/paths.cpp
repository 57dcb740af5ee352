// Current directory and the executable's path.
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/sys.h"

u32 OvSetCurrentDir(const char* pszPath) {
  if (pszPath == nullptr) return OV_E_INVALID_PARAM;
  return chdir(pszPath) == 0 ? OV_OK : OV_E_FAILED;
}

u32 OvGetCurrentDir(char* pszBuf, u32 cchBuf) {
  if (pszBuf == nullptr) return OV_E_INVALID_PARAM;
  char cwd[OV_PATH_CCH];
  memset(cwd, 0, sizeof(cwd));
  // The system call, not getcwd(3): glibc turns the kernel's "(unreachable)"
  // answer into ENOENT, and that case must be told apart.
  if (syscall(SYS_getcwd, cwd, sizeof(cwd)) < 0) return OV_E_BUFFER_TOO_SMALL;
  const size_t n = strlen(cwd);
  if (n == 0) return OV_E_FAILED;
  if (cwd[0] == '(') return OV_E_ACCESS;
  const OvBool ok = cwd[n - 1] == '/' ? OvStrCopy(pszBuf, cchBuf, cwd)
                                      : OvStrPrintf(pszBuf, cchBuf, "%s/", cwd);
  return ok ? OV_OK : OV_E_BUFFER_TOO_SMALL;
}

u32 OvSysGetExePath(char* pszBuf, u32 cchBuf) {
  if (pszBuf == nullptr) return OV_E_INVALID_PARAM;
  if (cchBuf == 0) return OV_E_BUFFER_TOO_SMALL;
  char link[OV_PATH_CCH];
  memset(link, 0, sizeof(link));
  const ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof(link) - 1)) return OV_E_BUFFER_TOO_SMALL;
  char real[PATH_MAX];  // realpath writes up to PATH_MAX (4096) bytes
  if (realpath(link, real) == nullptr) return OV_E_FAILED;
  return OvStrCopy(pszBuf, cchBuf, real) ? OV_OK : OV_E_BUFFER_TOO_SMALL;
}

u32 OvGetExeDir(char* pszBuf, u32 cchBuf) {
  if (pszBuf == nullptr) return OV_E_INVALID_PARAM;
  char path[OV_PATH_CCH];
  const u32 rc = OvSysGetExePath(path, sizeof(path));
  if (rc != OV_OK) return rc;
  char* slash = strrchr(path, '/');
  if (slash != nullptr) slash[1] = 0;
  return OvStrCopy(pszBuf, cchBuf, path) ? OV_OK : OV_E_BUFFER_TOO_SMALL;
}

u32 OvGetAppDir(char* pszBuf) { return OvGetExeDir(pszBuf, OV_PATH_CCH); }
