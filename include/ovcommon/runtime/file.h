// Files and directories: a tagged handle with positioned reads and writes,
// path tests and creation, a wildcard directory search, and whole-file
// reads, writes and patches. The wide (W) forms are unsupported here.
#ifndef OVCOMMON_RUNTIME_FILE_H
#define OVCOMMON_RUNTIME_FILE_H

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_FILE_PATH_CCH = 4097, // path areas: 4096 characters and the NUL
};

// OvFileCreate dispositions.
enum : i32 {
  OV_FILE_CREATE_NEW = 1,    // fail if the file exists
  OV_FILE_OPEN_ALWAYS = 2,   // create if missing, never truncate
  OV_FILE_OPEN_EXISTING = 3,
};

// OvFileWriteAll and OvFileStreamWrite modes; any other value rewrites.
enum : u32 {
  OV_FILE_WRITE_REPLACE = 0,
  OV_FILE_WRITE_APPEND = 1,
};

struct FileHandle {
  u32 tag; // "FILE"
  i32 fd;
};

// The value OvFileClose leaves behind; refused like NULL.
inline FileHandle* const OV_INVALID_FILE_HANDLE = reinterpret_cast<FileHandle*>(UINTPTR_MAX);

struct FileSearch {
  DIR* dir;                         // NULL once released
  char directory[OV_FILE_PATH_CCH]; // ends in "/"
  char pattern[OV_FILE_PATH_CCH];   // empty: every name
  char current[OV_FILE_PATH_CCH];   // directory followed by the entry name
};

// Handle layer.

// Opens pszPath (read-only when i4ReadOnly is not 0) with a disposition
// above, close-on-exec; new files get mode 0666 less the umask.
// 0xE0600014 when the open fails.
u32 OvFileCreate(const char* pszPath, i32 i4ReadOnly, i32 i4Disposition, FileHandle** ppHandle);
// Reads u4Count bytes at i8Offset without moving the file position;
// 0xE060001B when fewer are there.
u32 OvFileRead(FileHandle* pHandle, void* pvBuf, i64 i8Offset, u32 u4Count);
// Writes u4Count bytes at i8Offset; 0xE060001A when fewer are written.
u32 OvFileWrite(FileHandle* pHandle, const void* pvBuf, i64 i8Offset, u32 u4Count);
u32 OvFileGetSize(FileHandle* pHandle, u64* pu8Size);
// Closes and frees a valid handle; *ppHandle becomes OV_INVALID_FILE_HANDLE.
void OvFileClose(FileHandle** ppHandle);

// Paths.

// 1 when the path exists, else 0.
u32 OvFileExists(const char* pszPath);
// *pu4IsDir := 1 for a directory (a symbolic link is not one).
u32 OvFileIsDirectory(const char* pszPath, u32* pu4IsDir);
// Creates one directory (mode 0777 less the umask); 0 or the errno.
u32 OvFileMakeDir(const char* pszPath);
// Creates every missing directory of the path ("\" counts as "/"), then the
// last part as a directory or an empty file; 0 or the errno (ENAMETOOLONG
// for a path of more than 4096 characters).
u32 OvFileCreatePath(const char* pszPath, i32 i4AsDirectory);
// fopen into *ppStream (NULL on failure); 0xE0600015 when it fails.
u32 OvFileOpen(FILE** ppStream, const char* pszPath, const char* pszMode);

// Directory search: names other than "." and ".." that match the wildcard
// pattern (case-sensitive), as the directory text followed by the name.
u32 OvFileSearchInit(const char* pszDir, const char* pszPattern, FileSearch** ppSearch);
// The next entry's full path, valid until the next call; NULL at the end.
const char* OvFileSearchNext(FileSearch* pSearch);
// Same as OvFileSearchNext (no rewind).
const char* OvFileSearchFirst(FileSearch* pSearch);
u32 OvFileSearchRelease(FileSearch** ppSearch);

// Whole files. Sizes and offsets are 32-bit: larger files are refused with
// 0xE0600004.

// NULL address or NULL stream: 0. Closes the stream and clears the pointer.
u32 OvFileCloseStream(FILE** ppStream);
// Reads u4Count bytes at u4Offset.
u32 OvFileReadPart(const char* pszPath, u32 u4Offset, void* pvBuf, u32 u4Count);
// A new buffer of *pu4Len + 1 bytes ending in 0, freed with OvBufFree.
u32 OvFileReadAll(const char* pszPath, u8** ppData, u32* pu4Len);
// Appends (OV_FILE_WRITE_APPEND) or replaces the content.
u32 OvFileWriteAll(const char* pszPath, const void* pvBuf, u32 u4Count, u32 u4Mode);
// Writes u4Count bytes at u4Offset of an existing file, growing it with
// zero bytes as needed. The new content replaces the file in one rename, so
// a failure leaves the old content in place.
u32 OvFilePatch(const char* pszPath, u32 u4Offset, const void* pvBuf, u32 u4Count);

// Stream helpers of the functions above.
u32 OvFileStreamReadAt(FILE* pStream, u32 u4Offset, void* pvBuf, u32 u4Count);
u32 OvFileStreamReadAll(FILE* pStream, u8** ppData, u32* pu4Len);
// The stream's content with u4Count bytes of pvSrc at u4Offset, in a new
// buffer that the caller frees (also after a short read).
u32 OvFileStreamPatch(FILE* pStream, u32 u4Offset, const void* pvSrc, u32 u4Count, u8** ppData,
                      u32* pu4Len);
u32 OvFileStreamWrite(FILE* pStream, const void* pvBuf, u32 u4Count, u32 u4Mode);

// Wide forms: each logs "<name> is unsupported!!!" and fails with
// 0xE0600013 (the search iterators with NULL).
u32 OvFileIsDirectoryW(const wchar_t* pszPath, u32* pu4IsDir);
u32 OvFileCreateW(const wchar_t* pszPath, i32 i4ReadOnly, i32 i4Disposition, FileHandle** ppHandle);
u32 OvFileOpenW(FILE** ppStream, const wchar_t* pszPath, const wchar_t* pszMode);
u32 OvFileSearchInitW(const wchar_t* pszDir, const wchar_t* pszPattern, FileSearch** ppSearch);
const wchar_t* OvFileSearchFirstW(FileSearch* pSearch);
const wchar_t* OvFileSearchNextW(FileSearch* pSearch);
u32 OvFileSearchReleaseW(FileSearch** ppSearch);
u32 OvFileReadPartW(const wchar_t* pszPath, u32 u4Offset, void* pvBuf, u32 u4Count);
u32 OvFileReadAllW(const wchar_t* pszPath, u8** ppData, u32* pu4Len);
u32 OvFileWriteAllW(const wchar_t* pszPath, const void* pvBuf, u32 u4Count, u32 u4Mode);
u32 OvFilePatchW(const wchar_t* pszPath, u32 u4Offset, const void* pvBuf, u32 u4Count);

#endif
