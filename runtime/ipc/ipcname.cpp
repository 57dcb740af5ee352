#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"

namespace {

// The directory is world-writable by design; a symbolic link planted in its
// place would redirect every object file, so only a real directory is used.
bool PrepareIpcDir() {
  // Without the trailing '/', which would make open follow a link.
  char dir[sizeof(OV_IPC_DIR)];
  OvMemCpy(dir, sizeof(dir), OV_IPC_DIR, sizeof(OV_IPC_DIR));
  dir[sizeof(OV_IPC_DIR) - 2] = 0;
  if (mkdir(dir, 0777) != 0 && errno != EEXIST) return false;
  const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Not ours when another account made it first; it stays usable then.
  (void)fchmod(fd, 0777);
  close(fd);
  return true;
}

const char* FilePrefix(u32 u4Type) {
  switch (u4Type) {
    case OV_IPC_FILE_MUTEX: return "mtx.";
    case OV_IPC_FILE_SHM: return "shm.";
    default: return "";
  }
}

const char* HashPrefix(u32 u4Type) {
  switch (u4Type) {
    case OV_IPC_HASH_SEM: return "s.";
    case OV_IPC_HASH_EVENT: return "e.";
    case OV_IPC_HASH_MEM: return "m.";
    default: return "";
  }
}

u32 Bkdr(u32 h, const char* psz) {
  for (const u8* p = reinterpret_cast<const u8*>(psz); *p != 0; ++p) h = h * 131 + *p;
  return h;
}

}  // namespace

char* BuildIpcPath(const char* pszName, u32 u4Type, char* pszOut, u32 cchOut) {
  if (!PrepareIpcDir()) return nullptr;
  if (pszName == nullptr || pszName[0] == 0 || pszOut == nullptr) return nullptr;
  const char* prefix = FilePrefix(u4Type);
  const size_t head = strlen(OV_IPC_DIR) + strlen(prefix);
  const size_t nameLen = strlen(pszName);
  if (head + nameLen >= cchOut) return nullptr;  // the terminator needs a byte too
  if (!OvStrPrintf(pszOut, cchOut, "%s%s", OV_IPC_DIR, prefix)) return nullptr;
  char* p = pszOut + head;
  for (size_t i = 0; i < nameLen; ++i) {
    const char c = pszName[i];
    p[i] = (c == '/' || c == '\\' || c == ' ') ? '_' : c;
  }
  p[nameLen] = 0;
  return pszOut;
}

u32 IpcNameHash(u32 u4Type, const char* pszName) {
  if (pszName == nullptr || pszName[0] == 0) return 0;
  return Bkdr(Bkdr(0, HashPrefix(u4Type)), pszName) & 0x7FFFFFFF;
}

u32 GetExePath(char* pszOut, u32 cchOut) {
  if (pszOut == nullptr || cchOut == 0) return 0;
  OvMemZero(pszOut, cchOut);
  char link[OV_IPC_PATH_CCH] = {};
  const ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
  if (n >= 1 && n <= static_cast<ssize_t>(sizeof(link)) - 2) OvStrCopy(pszOut, cchOut, link);
  return 0;
}
