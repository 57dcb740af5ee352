// Directory search filtered by a wildcard pattern.
#include <dirent.h>

#include <cstring>

#include "ovcommon/runtime/file.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/textscan.h"

u32 OvFileSearchInit(const char* pszDir, const char* pszPattern, FileSearch** ppSearch) {
  if (pszDir == nullptr || ppSearch == nullptr || pszDir[0] == 0) return OV_E_INVALID_PARAM;
  FileSearch* s = nullptr;
  u32 rc = OvBufAllocT(&s, nullptr, sizeof(FileSearch));
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }

  // The directory text with its final slash and NUL must fit, and so must
  // the pattern: a cut one would select other names.
  const size_t len = strlen(pszDir);
  const bool addSlash = pszDir[len - 1] != '/' && pszDir[len - 1] != '\\';
  if (len + (addSlash ? 1 : 0) >= sizeof(s->directory) ||
      (pszPattern != nullptr && strlen(pszPattern) >= sizeof(s->pattern))) {
    rc = OV_E_BUFFER_TOO_SMALL;
    OV_LOG_RESULT(rc);
    OvBufFreeT(&s);
    return rc;
  }
  for (size_t i = 0; i < len; ++i) s->directory[i] = pszDir[i] == '\\' ? '/' : pszDir[i];
  if (addSlash) s->directory[len] = '/';

  s->dir = opendir(s->directory);
  if (s->dir == nullptr) {
    OvBufFreeT(&s);
    return OV_E_INVALID_PARAM;
  }
  OvStrCopy(s->pattern, sizeof(s->pattern), pszPattern);  // NULL leaves it empty
  *ppSearch = s;
  return OV_OK;
}

const char* OvFileSearchNext(FileSearch* pSearch) {
  if (pSearch == nullptr || pSearch->dir == nullptr) return nullptr;
  const size_t dirLen = strlen(pSearch->directory);
  while (const dirent* e = readdir(pSearch->dir)) {
    const char* name = e->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (pSearch->pattern[0] != 0 && OvWildcardMatch(pSearch->pattern, name, 0) == 0) continue;
    // A cut path would name another file: pass over what does not fit.
    if (dirLen + strlen(name) >= sizeof(pSearch->current)) continue;
    OvStrPrintf(pSearch->current, sizeof(pSearch->current), "%s%s", pSearch->directory, name);
    return pSearch->current;
  }
  return nullptr;
}

const char* OvFileSearchFirst(FileSearch* pSearch) { return OvFileSearchNext(pSearch); }

u32 OvFileSearchRelease(FileSearch** ppSearch) {
  if (ppSearch == nullptr) return OV_OK;
  if (*ppSearch != nullptr && (*ppSearch)->dir != nullptr) closedir((*ppSearch)->dir);
  OvBufFreeT(ppSearch);
  return OV_OK;
}
