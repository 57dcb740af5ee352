// Wide-path file functions: unsupported on this platform.
#include "ovcommon/runtime/file.h"
#include "ovcommon/runtime/log.h"

namespace {

u32 Unsupported(const char* func) {
  OV_LOG(OV_LOG_ERROR, "%s is unsupported!!!", func);
  return OV_E_NOT_SUPPORTED;
}

// The whole-file forms fail where they open their stream.
u32 OpenFailed(const wchar_t* pszPath, const wchar_t* pszMode) {
  FILE* f = nullptr;
  const u32 rc = OvFileOpenW(&f, pszPath, pszMode);
  OV_LOG_RESULT(rc);
  return rc;
}

}  // namespace

u32 OvFileIsDirectoryW(const wchar_t*, u32*) { return Unsupported("OvFileIsDirectoryW"); }

u32 OvFileCreateW(const wchar_t*, i32, i32, FileHandle**) { return Unsupported("OvFileCreateW"); }

u32 OvFileOpenW(FILE**, const wchar_t*, const wchar_t*) { return Unsupported("OvFileOpenW"); }

u32 OvFileSearchInitW(const wchar_t*, const wchar_t*, FileSearch**) { return Unsupported("OvFileSearchInitW"); }

const wchar_t* OvFileSearchFirstW(FileSearch*) {
  Unsupported("OvFileSearchFirstW");
  return nullptr;
}

const wchar_t* OvFileSearchNextW(FileSearch*) {
  Unsupported("OvFileSearchNextW");
  return nullptr;
}

u32 OvFileSearchReleaseW(FileSearch**) { return Unsupported("OvFileSearchReleaseW"); }

u32 OvFileReadPartW(const wchar_t* pszPath, u32, void* pvBuf, u32 u4Count) {
  if (u4Count == 0 || pvBuf == nullptr) return OV_E_INVALID_PARAM;
  return OpenFailed(pszPath, L"rb");
}

u32 OvFileReadAllW(const wchar_t* pszPath, u8**, u32*) { return OpenFailed(pszPath, L"rb"); }

u32 OvFileWriteAllW(const wchar_t* pszPath, const void* pvBuf, u32 u4Count, u32 u4Mode) {
  if (u4Count == 0 || pvBuf == nullptr) return OV_E_INVALID_PARAM;
  return OpenFailed(pszPath, u4Mode == OV_FILE_WRITE_APPEND ? L"a+b" : L"wb");
}

u32 OvFilePatchW(const wchar_t* pszPath, u32, const void* pvBuf, u32 u4Count) {
  if (u4Count == 0 || pvBuf == nullptr) return OV_E_INVALID_PARAM;
  return OpenFailed(pszPath, L"rb");
}
