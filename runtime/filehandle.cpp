// Tagged file handles over descriptors, with positioned reads and writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ovcommon/runtime/file.h"
#include "ovcommon/runtime/mem.h"

namespace {

constexpr u32 kFileTag = 0x454C4946;  // "FILE"

bool IsHandle(const FileHandle* h) { return h != nullptr && h != OV_INVALID_FILE_HANDLE && h->tag == kFileTag; }

// The whole range must lie at non-negative 64-bit offsets.
bool RangeFits(i64 offset, u32 count) { return offset >= 0 && offset <= INT64_MAX - count; }

}  // namespace

u32 OvFileCreate(const char* pszPath, i32 i4ReadOnly, i32 i4Disposition, FileHandle** ppHandle) {
  if (pszPath == nullptr || ppHandle == nullptr) return OV_E_INVALID_PARAM;
  int flags = (i4ReadOnly != 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  switch (i4Disposition) {
    case OV_FILE_CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case OV_FILE_OPEN_ALWAYS: flags |= O_CREAT; break;
    case OV_FILE_OPEN_EXISTING: break;
    default: return OV_E_INVALID_PARAM;
  }
  FileHandle* h = nullptr;
  if (OvBufAllocT(&h, nullptr, sizeof(FileHandle)) != OV_OK) return OV_E_NO_MEMORY;
  h->tag = kFileTag;
  do {
    h->fd = open(pszPath, flags, 0666);
  } while (h->fd < 0 && errno == EINTR);
  if (h->fd < 0) {
    OvBufFreeT(&h);
    return OV_E_ACCESS;
  }
  *ppHandle = h;
  return OV_OK;
}

// pread and pwrite may move fewer bytes than asked; go on until all are
// moved, the file ends or an error stops it.
u32 OvFileRead(FileHandle* pHandle, void* pvBuf, i64 i8Offset, u32 u4Count) {
  if (!IsHandle(pHandle)) return OV_E_BAD_TAG;
  if (pvBuf == nullptr && u4Count != 0) return OV_E_INVALID_PARAM;
  if (!RangeFits(i8Offset, u4Count)) return OV_E_SHORT_READ;
  u8* p = static_cast<u8*>(pvBuf);
  u32 done = 0;
  while (done < u4Count) {
    const ssize_t n = pread(pHandle->fd, p + done, u4Count - done, i8Offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return OV_E_SHORT_READ;
    done += static_cast<u32>(n);
  }
  return OV_OK;
}

u32 OvFileWrite(FileHandle* pHandle, const void* pvBuf, i64 i8Offset, u32 u4Count) {
  if (!IsHandle(pHandle)) return OV_E_BAD_TAG;
  if (pvBuf == nullptr && u4Count != 0) return OV_E_INVALID_PARAM;
  if (!RangeFits(i8Offset, u4Count)) return OV_E_SHORT_WRITE;
  const u8* p = static_cast<const u8*>(pvBuf);
  u32 done = 0;
  while (done < u4Count) {
    const ssize_t n = pwrite(pHandle->fd, p + done, u4Count - done, i8Offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return OV_E_SHORT_WRITE;
    done += static_cast<u32>(n);
  }
  return OV_OK;
}

u32 OvFileGetSize(FileHandle* pHandle, u64* pu8Size) {
  if (!IsHandle(pHandle)) return OV_E_BAD_TAG;
  if (pu8Size == nullptr) return OV_E_INVALID_PARAM;
  struct stat st;
  if (fstat(pHandle->fd, &st) != 0 || st.st_size < 0) return OV_E_ACCESS;
  *pu8Size = static_cast<u64>(st.st_size);
  return OV_OK;
}

void OvFileClose(FileHandle** ppHandle) {
  if (ppHandle == nullptr) return;
  if (IsHandle(*ppHandle)) {
    close((*ppHandle)->fd);
    OvMemZero(*ppHandle, sizeof(FileHandle));
    OvBufFreeT(ppHandle);
  }
  *ppHandle = OV_INVALID_FILE_HANDLE;
}
