// The file log sink: every LogRecord is appended to a log file, compressed
// with LZ4 and enciphered with RC4 under a key derived from the file's
// identifier. A 2048-byte header, read and written in place, counts the records
// and keeps a table of the last 16 writing processes. All writers in every
// process are serialised by the named mutex "{YiLuzoRxn-T0DI89X3}".
#ifndef OVCOMMON_RUNTIME_FILELOG_H
#define OVCOMMON_RUNTIME_FILELOG_H

#include <cstddef>

#include "ovcommon/runtime/logrecord.h"
#include "ovcommon/runtime/result.h"

struct MutexHandle;

#define OV_FILELOG_MUTEX_NAME "{YiLuzoRxn-T0DI89X3}"
#define OV_FILELOG_DEFAULT_NAME "OvLogX.dat"

enum : u32 {
  OV_FILELOG_HEADER_SIZE = 2048,
  OV_FILELOG_TRIM_AT = 32768,         // a write at this count trims first
  OV_FILELOG_DEFAULT_LIMIT = 20480,   // records kept by a trim
  OV_FILELOG_MAX_LIMIT = 32767,
  OV_FILELOG_PROCESSES = 16,
  OV_FILELOG_FRAME_MARK = 0xDA,
  OV_FILELOG_FRAME_HEAD = 6,          // mark, key byte, two length copies
  OV_FILELOG_FRAME_EXTRA = 8,         // head and the trailing checksum
  OV_FILELOG_FRAME_BUFFER = 5376,
  OV_FILELOG_KEY_LEN = 16,
  OV_FILELOG_DERIVED_LEN = 24,
  OV_FILELOG_LZ4_ACCELERATION = 8,
};

// The file's first 2048 bytes; integers little-endian.
struct LogFileHeader {
  char achMagic1[4];            // "1000"
  char achMagic2[4];            // "3000"
  u8 abFileId[32];              // random non-zero; the record key comes from it
  u32 u4RecordCount;
  u32 u4DataBytes;              // length of all frames after the header
  u32 u4Checksum;               // LogChecksum of offsets 0 to 47
  u32 u4TableValid;
  u32 u4KernelMajor;            // of the machine that last reset the table
  u32 u4KernelMinor;
  u32 u4OsBits;
  u32 u4ProcessCount;
  ProcessInfo aProcesses[OV_FILELOG_PROCESSES]; // oldest first
  u32 u4KernelPatch;
  u8 abFiller1[60];
  char achMagic3[4];            // "1234"
  u8 abFiller2[628];
};
static_assert(sizeof(LogFileHeader) == OV_FILELOG_HEADER_SIZE);
static_assert(offsetof(LogFileHeader, abFileId) == 8);
static_assert(offsetof(LogFileHeader, u4RecordCount) == 40);
static_assert(offsetof(LogFileHeader, u4Checksum) == 48);
static_assert(offsetof(LogFileHeader, u4TableValid) == 52);
static_assert(offsetof(LogFileHeader, u4ProcessCount) == 68);
static_assert(offsetof(LogFileHeader, aProcesses) == 72);
static_assert(offsetof(LogFileHeader, u4KernelPatch) == 1352);
static_assert(offsetof(LogFileHeader, achMagic3) == 1416);

// The LZ4 compression state kept per open log file, behind a tagged header.
struct Lz4Context {
  u32 u4Magic;      // OV_LZ4_CONTEXT_MAGIC
  u32 u4StateSize;  // LZ4_sizeofState(); the state follows these two words
};
enum : u32 { OV_LZ4_CONTEXT_MAGIC = 0x345A4C00 };

// h = (h rotated right by 13) + byte, over every byte; 0 for no bytes.
u32 LogChecksum(const void* pvData, u32 u4Len);
// The 24-byte key material of a log file from the first 16 bytes of its
// identifier (at least 16 bytes) and the build's salt; *pu4OutLen must be at
// least 24 and receives 24. 1 on success, 0 for a refused argument.
u32 DeriveLogKey(const u8* pbId, u32 u4IdLen, u8* pbOut, u32* pu4OutLen);

// *ppCtx receives a new zeroed context. 0xE0600007 for NULL, 0xE0600002
// when out of memory.
u32 Lz4CtxCreate(Lz4Context** ppCtx);
// Frees *ppCtx and clears it; 0 also for NULL. 0xE0600007 for a block
// without the magic.
u32 Lz4CtxFree(Lz4Context** ppCtx);
// Compresses n bytes (1 <= n < 0x7E000000) into pvOut, size-negotiated
// against LZ4_compressBound(n). Input and output must differ.
u32 Lz4CtxCompress(Lz4Context* pCtx, u32 u4Acceleration, const void* pvIn, u32 n, void* pvOut, u32* pu4Len);
// Decompresses n bytes into pvOut of *pu4Len bytes; *pu4Len receives the
// length. 0xE0600003 for data that does not decode into the room given.
u32 Lz4CtxDecompress(const void* pvIn, u32 n, void* pvOut, u32* pu4Len);

// What the file records about the machine and the writing process.
struct LogMachineInfo {
  u32 u4KernelMajor;
  u32 u4KernelMinor;
  u32 u4OsBits;
  ProcessInfo process;
  u32 u4KernelPatch;
};

class COvFileLogger {
 public:
  // Creates or joins the named mutex; the file stays closed.
  COvFileLogger();
  virtual ~COvFileLogger();
  COvFileLogger(const COvFileLogger&) = delete;
  COvFileLogger& operator=(const COvFileLogger&) = delete;

  // Opens (creating it with a new header) and maps the log file at pszPath,
  // or "OvLogX.dat" beside the executable for NULL or "". u4MaxRecords (1 to
  // 32767, else 20480) is how many records a trim keeps. Opening the open
  // path again (ignoring case) only changes the limit. True when open.
  bool Open(const char* pszPath, u32 u4MaxRecords);
  // Closes the file; with bDestroyMutex also the named mutex.
  bool Close(bool bDestroyMutex);
  // Appends one record. A file that was removed or replaced is opened
  // afresh first; at 32768 records the oldest are cut down to the limit.
  // True when the record was stored (and for a nested call from inside a
  // Write on the same thread, which is skipped).
  bool Write(const LogRecord* pRecord);
  // Fills the machine information once for the object's life.
  void FillMachineInfo();

 private:
  bool IsOpen() const { return m_fd >= 0 && m_pHeader != nullptr; }
  bool OpenLocked(const char* pszPath, u32 u4Limit);
  bool AppendLocked(const LogRecord* pRecord);
  bool ReopenIfReplaced(u64* pu8FileSize);
  bool LoadHeader();
  bool StoreHeader();
  void TakeKey();
  u32 BuildFrame(const LogRecord* pRecord);
  bool TrimLocked(u64 u8FileSize);
  void ResetData(u32 u4ReadBytes, u8* pbZeros);
  void UpdateProcessTable();

  u8 m_bBusy = 0;
  int m_fd = -1;
  LogFileHeader* m_pHeader = nullptr;  // &m_header while open
  LogFileHeader m_header = {};         // the file's header as last read or written
  u8 m_abKeyFileId[32] = {};           // the identifier the masked key belongs to
  u8 m_bMachineFilled = 0;
  LogMachineInfo m_machine = {};
  char m_szPath[4096] = {};
  u32 m_u4MaxRecords = OV_FILELOG_DEFAULT_LIMIT;
  MutexHandle* m_hMutex = nullptr;
  Lz4Context* m_pLz4 = nullptr;
  u8 m_abFrame[OV_FILELOG_FRAME_BUFFER] = {};
  u8 m_abMaskedKey[OV_FILELOG_KEY_LEN] = {};
  u8 m_abMask[OV_FILELOG_KEY_LEN] = {};
  u32 m_u4WriteCount = 0;
};

#endif
