// Path tests, directory and path creation, and the fopen wrapper.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ovcommon/runtime/file.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/safestr.h"

u32 OvFileExists(const char* pszPath) { return pszPath != nullptr && access(pszPath, F_OK) == 0 ? 1 : 0; }

u32 OvFileIsDirectory(const char* pszPath, u32* pu4IsDir) {
  if (pszPath == nullptr || pu4IsDir == nullptr || pszPath[0] == 0) return OV_E_INVALID_PARAM;
  *pu4IsDir = 0;
  struct stat st;
  if (lstat(pszPath, &st) != 0) return OV_E_INVALID_PARAM;
  if (S_ISDIR(st.st_mode)) *pu4IsDir = 1;
  return OV_OK;
}

u32 OvFileMakeDir(const char* pszPath) {
  if (pszPath == nullptr) return EINVAL;
  return mkdir(pszPath, 0777) == 0 ? 0 : static_cast<u32>(errno);
}

u32 OvFileCreatePath(const char* pszPath, i32 i4AsDirectory) {
  if (pszPath == nullptr) return OV_E_INVALID_PARAM;
  // A shorter copy would create a different path.
  if (strlen(pszPath) >= OV_FILE_PATH_CCH) return ENAMETOOLONG;
  char path[OV_FILE_PATH_CCH] = {};
  OvStrCopy(path, sizeof(path), pszPath);
  for (char* p = path; *p != 0; ++p) {
    if (*p == '\\') *p = '/';
  }

  for (char* slash = strchr(path + (path[0] == '/' ? 1 : 0), '/'); slash != nullptr; slash = strchr(slash + 1, '/')) {
    *slash = 0;
    if (!OvFileExists(path)) {
      const u32 rc = OvFileMakeDir(path);
      // Someone else creating it meanwhile is as good.
      if (rc != 0 && rc != EEXIST) {
        OV_LOG_RESULT(rc);
        return rc;
      }
    }
    *slash = '/';
  }

  if (OvFileExists(path)) return 0;
  if (i4AsDirectory != 0) return OvFileMakeDir(path);
  const int fd = open(path, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0777);
  if (fd < 0) return static_cast<u32>(errno);
  close(fd);
  return 0;
}

u32 OvFileOpen(FILE** ppStream, const char* pszPath, const char* pszMode) {
  if (ppStream == nullptr) return OV_E_INVALID_PARAM;
  *ppStream = nullptr;
  if (pszPath == nullptr || pszMode == nullptr) return OV_E_INVALID_PARAM;
  *ppStream = fopen(pszPath, pszMode);
  return *ppStream != nullptr ? OV_OK : OV_E_CREATE;
}
