// Whole-file reads, writes and patches over stdio streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ovcommon/runtime/file.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"

namespace {

// The stream's size, found at its end. Streams that cannot seek (pipes)
// have none, and the end of a directory is no size.
u32 StreamSize(FILE* f, u64* pSize) {
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) return OV_E_FAILED;
  if (fseeko(f, 0, SEEK_END) != 0) return OV_E_FAILED;
  const off_t end = ftello(f);
  if (end < 0) return OV_E_FAILED;
  *pSize = static_cast<u64>(end);
  return OV_OK;
}

bool ReadExactly(FILE* f, void* buf, u64 n) { return fread(buf, 1, n, f) == n; }

// Logs a failing step and passes its code on.
u32 Step(u32 rc) {
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  return rc;
}

// Writes the content into a new file beside the target and renames it over
// the target, so that a failure at any point leaves the old file whole. The
// new file keeps the old one's permissions (and owner, where allowed); a
// symbolic link keeps pointing at the patched file.
u32 ReplaceContent(const char* pszPath, const struct stat& old, const u8* data, u32 n) {
  char target[PATH_MAX];
  if (realpath(pszPath, target) == nullptr) return OV_E_CREATE;
  char temp[PATH_MAX + 8];
  if (!OvStrPrintf(temp, sizeof(temp), "%s.XXXXXX", target)) return OV_E_CREATE;
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) return OV_E_CREATE;
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    close(fd);
    unlink(temp);
    return OV_E_CREATE;
  }
  fchmod(fd, old.st_mode & 07777);
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Only a privileged process may give a file away; keep our own then.
  }
  u32 rc = OvFileStreamWrite(f, data, n, OV_FILE_WRITE_REPLACE);
  if (rc == OV_OK && fsync(fd) != 0) rc = OV_E_SHORT_WRITE;
  if (fclose(f) != 0 && rc == OV_OK) rc = OV_E_SHORT_WRITE;
  if (rc == OV_OK && rename(temp, target) != 0) rc = OV_E_CREATE;
  if (rc != OV_OK) unlink(temp);
  return rc;
}

}  // namespace

u32 OvFileCloseStream(FILE** ppStream) {
  if (ppStream == nullptr || *ppStream == nullptr) return OV_OK;
  fclose(*ppStream);
  *ppStream = nullptr;
  return OV_OK;
}

u32 OvFileStreamReadAt(FILE* pStream, u32 u4Offset, void* pvBuf, u32 u4Count) {
  if (pStream == nullptr || pvBuf == nullptr) return OV_E_INVALID_PARAM;
  if (fseeko(pStream, u4Offset, SEEK_SET) != 0 || !ReadExactly(pStream, pvBuf, u4Count)) return OV_E_FAILED;
  return OV_OK;
}

u32 OvFileStreamReadAll(FILE* pStream, u8** ppData, u32* pu4Len) {
  if (pStream == nullptr || ppData == nullptr || pu4Len == nullptr) return OV_E_INVALID_PARAM;
  *ppData = nullptr;
  u64 size = 0;
  u32 rc = StreamSize(pStream, &size);
  if (rc != OV_OK) return rc;
  // The buffer holds size + 1 bytes in 32 bits.
  if (size >= UINT32_MAX) return OV_E_LENGTH;
  u8* data = nullptr;
  rc = OvBufAllocT(&data, nullptr, static_cast<u32>(size) + 1);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  if (fseeko(pStream, 0, SEEK_SET) != 0 || !ReadExactly(pStream, data, size)) {
    OvMemZero(data, size);
    OvBufFreeT(&data);
    return OV_E_SHORT_READ;
  }
  *ppData = data;
  *pu4Len = static_cast<u32>(size);
  return OV_OK;
}

u32 OvFileStreamPatch(FILE* pStream, u32 u4Offset, const void* pvSrc, u32 u4Count, u8** ppData,
                      u32* pu4Len) {
  if (pStream == nullptr || (pvSrc == nullptr && u4Count != 0) || ppData == nullptr || pu4Len == nullptr) {
    return OV_E_INVALID_PARAM;
  }
  *ppData = nullptr;
  u64 size = 0;
  u32 rc = StreamSize(pStream, &size);
  if (rc != OV_OK) return rc;
  const u64 end = static_cast<u64>(u4Offset) + u4Count;
  const u64 newSize = size > end ? size : end;
  if (newSize > UINT32_MAX) return OV_E_LENGTH;
  u8* data = nullptr;
  rc = OvBufAllocT(&data, nullptr, static_cast<u32>(newSize));
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  *ppData = data;
  *pu4Len = static_cast<u32>(newSize);
  if (fseeko(pStream, 0, SEEK_SET) != 0 || !ReadExactly(pStream, data, size)) return OV_E_FAILED;
  if (u4Count != 0) memcpy(data + u4Offset, pvSrc, u4Count);
  return OV_OK;
}

u32 OvFileStreamWrite(FILE* pStream, const void* pvBuf, u32 u4Count, u32 u4Mode) {
  if (pStream == nullptr || (pvBuf == nullptr && u4Count != 0)) return OV_E_INVALID_PARAM;
  const int whence = u4Mode == OV_FILE_WRITE_APPEND ? SEEK_END : SEEK_SET;
  if (fseeko(pStream, 0, whence) != 0) return OV_E_SHORT_WRITE;
  // Bytes still in the stream's buffer are not written yet: flush them so
  // that a full disk shows here and not in a close nobody checks.
  if (fwrite(pvBuf, 1, u4Count, pStream) != u4Count || fflush(pStream) != 0) return OV_E_SHORT_WRITE;
  return OV_OK;
}

u32 OvFileReadPart(const char* pszPath, u32 u4Offset, void* pvBuf, u32 u4Count) {
  if (u4Count == 0 || pvBuf == nullptr) return OV_E_INVALID_PARAM;
  FILE* f = nullptr;
  u32 rc = Step(OvFileOpen(&f, pszPath, "rb"));
  if (rc == OV_OK) rc = Step(OvFileStreamReadAt(f, u4Offset, pvBuf, u4Count));
  OvFileCloseStream(&f);
  return rc;
}

u32 OvFileReadAll(const char* pszPath, u8** ppData, u32* pu4Len) {
  if (ppData == nullptr || pu4Len == nullptr) return OV_E_INVALID_PARAM;
  FILE* f = nullptr;
  u32 rc = Step(OvFileOpen(&f, pszPath, "rb"));
  // Whole files may be key files: read straight into the caller's buffer,
  // so that no copy stays in a stdio buffer that fclose frees unwiped.
  if (rc == OV_OK && setvbuf(f, nullptr, _IONBF, 0) != 0) rc = Step(OV_E_FAILED);
  if (rc == OV_OK) rc = Step(OvFileStreamReadAll(f, ppData, pu4Len));
  OvFileCloseStream(&f);
  return rc;
}

u32 OvFileWriteAll(const char* pszPath, const void* pvBuf, u32 u4Count, u32 u4Mode) {
  if (u4Count == 0 || pvBuf == nullptr) return OV_E_INVALID_PARAM;
  const bool append = u4Mode == OV_FILE_WRITE_APPEND;
  FILE* f = nullptr;
  u32 rc = Step(OvFileOpen(&f, pszPath, append ? "a+b" : "wb"));
  if (rc == OV_OK) rc = Step(OvFileStreamWrite(f, pvBuf, u4Count, u4Mode));
  OvFileCloseStream(&f);
  return rc;
}

u32 OvFilePatch(const char* pszPath, u32 u4Offset, const void* pvBuf, u32 u4Count) {
  if (u4Count == 0 || pvBuf == nullptr) return OV_E_INVALID_PARAM;
  FILE* f = nullptr;
  u32 rc = Step(OvFileOpen(&f, pszPath, "rb"));
  if (rc != OV_OK) return rc;
  u8* data = nullptr;
  u32 len = 0;
  struct stat old;
  rc = fstat(fileno(f), &old) == 0 ? OV_OK : OV_E_ACCESS;
  if (rc == OV_OK) rc = OvFileStreamPatch(f, u4Offset, pvBuf, u4Count, &data, &len);
  OvFileCloseStream(&f);
  if (Step(rc) == OV_OK) rc = Step(ReplaceContent(pszPath, old, data, len));
  OvBufFreeT(&data);
  return rc;
}
