// COvFileLogger: appends compressed, enciphered frames to the log file and
// keeps its header, trimming and process table.
#include "ovcommon/runtime/filelog.h"

#include <fcntl.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "ovcommon/crypto/symm.h"
#include "ovcommon/runtime/bytes.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/random.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/strutil.h"
#include "ovcommon/runtime/sys.h"

static_assert(std::endian::native == std::endian::little, "the log file's integers are little-endian");

namespace {

constexpr u32 kHeaderSize = OV_FILELOG_HEADER_SIZE;
constexpr u32 kPayloadRoom = OV_FILELOG_FRAME_BUFFER - OV_FILELOG_FRAME_EXTRA;
static_assert(LZ4_COMPRESSBOUND(OV_LOG_RECORD_SIZE) <= kPayloadRoom);

u16 Rotr16(u16 v, int s) { return static_cast<u16>((v >> s) | (v << (16 - s))); }
u16 Rotl16(u16 v, int s) { return static_cast<u16>((v << s) | (v >> (16 - s))); }

void PutBe16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v >> 8);
  p[1] = static_cast<u8>(v);
}
u16 GetBe16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

u32 HeaderChecksum(const LogFileHeader* h) { return LogChecksum(h, offsetof(LogFileHeader, u4Checksum)); }

// The payload length of the frame whose head is at p, or -1 when the mark
// or the two length copies are wrong.
i32 FrameLength(const u8* p) {
  if (p[0] != OV_FILELOG_FRAME_MARK) return -1;
  const u16 a = Rotl16(GetBe16(p + 2), 5);
  const u16 b = Rotr16(GetBe16(p + 4), 6);
  return a == b ? a : -1;
}

// A fresh header: random identifier and filler, no records, no table.
void BuildHeader(LogFileHeader* h) {
  OvMemZero(h, sizeof(*h));
  memcpy(h->achMagic1, "1000", 4);
  memcpy(h->achMagic2, "3000", 4);
  OvRandomNonZeroBytes(h->abFileId, sizeof(h->abFileId));
  h->u4Checksum = HeaderChecksum(h);
  u8* raw = reinterpret_cast<u8*>(h);
  OvRandomBytes(raw + offsetof(LogFileHeader, u4KernelMajor), 1352 - 56);
  OvRandomBytes(raw + 1352, 1416 - 1352);
  OvRandomBytes(raw + 1416, kHeaderSize - 1416);
  h->u4TableValid = 0;
  memcpy(h->achMagic3, "1234", 4);
}

bool WriteAll(int fd, const void* p, size_t n, off_t at) {
  return n == 0 || pwrite(fd, p, n, at) == static_cast<ssize_t>(n);
}

bool ReadAll(int fd, void* p, size_t n, off_t at) { return pread(fd, p, n, at) == static_cast<ssize_t>(n); }

// Holds the named mutex for a scope; the lock is recursive for its thread.
// Other accounts share the mutex, so the wait is bounded: a record that
// cannot get it is dropped.
class MutexScope {
 public:
  explicit MutexScope(MutexHandle* h)
      : h_(h), locked_(OvMutexLock(h, OV_SHARED_LOCK_WAIT_MS) == OV_OK) {}
  ~MutexScope() {
    if (locked_) OvMutexUnlock(h_);
  }
  bool Locked() const { return locked_; }

 private:
  MutexHandle* h_;
  bool locked_;
};

}  // namespace

COvFileLogger::COvFileLogger() { OvMutexCreateSimple(OV_FILELOG_MUTEX_NAME, &m_hMutex); }

COvFileLogger::~COvFileLogger() { Close(true); }

void COvFileLogger::FillMachineInfo() {
  if (m_bMachineFilled != 0) return;
  OvGetKernelVersion(&m_machine.u4KernelMajor, &m_machine.u4KernelMinor, &m_machine.u4KernelPatch);
  m_machine.u4OsBits = OvIs64BitOs() == 1 ? 64 : 32;
  FillProcessInfo(&m_machine.process);
  m_bMachineFilled = 1;
}

bool COvFileLogger::Open(const char* pszPath, u32 u4MaxRecords) {
  MutexScope lock(m_hMutex);
  if (!lock.Locked()) return false;
  const u32 limit = (u4MaxRecords >= 1 && u4MaxRecords <= OV_FILELOG_MAX_LIMIT) ? u4MaxRecords
                                                                               : OV_FILELOG_DEFAULT_LIMIT;
  return OpenLocked(pszPath, limit);
}

bool COvFileLogger::OpenLocked(const char* pszPath, u32 u4Limit) {
  // Drawn before anything else, whether or not the file needs a header.
  LogFileHeader fresh;
  BuildHeader(&fresh);

  m_u4MaxRecords = u4Limit;
  char path[sizeof(m_szPath)] = {};
  if (pszPath == nullptr || pszPath[0] == 0) {
    if (OvGetAppDir(path) != OV_OK || OvStrCat(path, sizeof(path), OV_FILELOG_DEFAULT_NAME) == 0) return false;
  } else if (OvStrCopy(path, sizeof(path), pszPath) == 0) {
    return false;
  }
  if (IsOpen() && OvStrICmp(m_szPath, path) == 0) return true;

  Close(false);
  m_u4MaxRecords = u4Limit;
  if (m_pLz4 == nullptr && Lz4CtxCreate(&m_pLz4) != OV_OK) return false;

  // Writers under other accounts share the file, hence 0666. A link at the
  // path is refused: the mode change would otherwise land on its target.
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  struct stat st;
  fchmod(fd, 0666);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_size < kHeaderSize && ftruncate(fd, kHeaderSize) != 0)) {
    close(fd);
    return false;
  }
  // The header is read and written with positioned I/O, never mapped: any
  // account can cut the file, and a mapping would then kill us.
  m_fd = fd;
  m_pHeader = &m_header;
  // Cut again since the size check: the file is as good as empty.
  if (!LoadHeader()) OvMemZero(m_pHeader, sizeof(*m_pHeader));
  FillMachineInfo();
  u32 first = 0;
  memcpy(&first, m_pHeader, sizeof(first));
  if (first == 0) {
    memcpy(m_pHeader, &fresh, sizeof(fresh));
    if (!StoreHeader()) {
      Close(false);
      return false;
    }
  }
  OvMemZero(&fresh, sizeof(fresh));
  OvRandomNonZeroBytes(m_abMask, sizeof(m_abMask));
  TakeKey();
  OvStrCopy(m_szPath, sizeof(m_szPath), path);
  return true;
}

bool COvFileLogger::LoadHeader() { return ReadAll(m_fd, m_pHeader, kHeaderSize, 0); }

bool COvFileLogger::StoreHeader() { return WriteAll(m_fd, m_pHeader, kHeaderSize, 0); }

// The masked key of the header's identifier. Another process may have
// started the file afresh since we derived ours: the frames must go under
// the key of the identifier they are stored with.
void COvFileLogger::TakeKey() {
  u8 key[OV_FILELOG_DERIVED_LEN];
  u32 keyLen = sizeof(key);
  DeriveLogKey(m_pHeader->abFileId, sizeof(m_pHeader->abFileId), key, &keyLen);
  for (u32 i = 0; i < OV_FILELOG_KEY_LEN; i++) m_abMaskedKey[i] = key[i] ^ m_abMask[i];
  OvMemZero(key, sizeof(key));
  memcpy(m_abKeyFileId, m_pHeader->abFileId, sizeof(m_abKeyFileId));
}

bool COvFileLogger::Close(bool bDestroyMutex) {
  {
    // A closed sink has no file to let go of: no wait on a mutex that
    // another account may be holding.
    std::optional<MutexScope> lock;
    if (m_fd >= 0) lock.emplace(m_hMutex);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_pHeader = nullptr;
    m_szPath[0] = 0;
    Lz4CtxFree(&m_pLz4);
    m_u4MaxRecords = OV_FILELOG_DEFAULT_LIMIT;
  }
  if (bDestroyMutex && m_hMutex != nullptr) {
    OvMutexClose(m_hMutex);
    m_hMutex = nullptr;
  }
  return true;
}

bool COvFileLogger::Write(const LogRecord* pRecord) {
  // A wait that fails logs its code, and that line comes back here on this
  // thread: it is dropped at once instead of waiting again, and again.
  static thread_local bool tl_bWaiting = false;
  if (tl_bWaiting) return false;
  tl_bWaiting = true;
  MutexScope lock(m_hMutex);
  tl_bWaiting = false;
  if (!lock.Locked()) return false;
  // A log line made inside this Write on the same thread lands here.
  if (m_bBusy != 0) return true;
  m_bBusy = 1;
  const bool ok = pRecord != nullptr && IsOpen() && AppendLocked(pRecord);
  m_bBusy = 0;
  return ok;
}

// A file that another process removed, replaced or cut below its header is
// opened afresh, so no record goes into a file nobody can read. The header
// is read anew: other processes write to the file too.
bool COvFileLogger::ReopenIfReplaced(u64* pu8FileSize) {
  struct stat mine, atPath;
  const bool same = fstat(m_fd, &mine) == 0 && mine.st_nlink > 0 && stat(m_szPath, &atPath) == 0 &&
                    mine.st_ino == atPath.st_ino && mine.st_dev == atPath.st_dev;
  if (same && mine.st_size >= kHeaderSize && LoadHeader()) {
    if (memcmp(m_abKeyFileId, m_pHeader->abFileId, sizeof(m_abKeyFileId)) != 0) TakeKey();
    *pu8FileSize = static_cast<u64>(mine.st_size);
    return true;
  }
  char path[sizeof(m_szPath)];
  OvStrCopy(path, sizeof(path), m_szPath);
  const u32 limit = m_u4MaxRecords;
  Close(false);
  if (!OpenLocked(path, limit) || fstat(m_fd, &mine) != 0) return false;
  *pu8FileSize = static_cast<u64>(mine.st_size);
  return true;
}

u32 COvFileLogger::BuildFrame(const LogRecord* pRecord) {
  m_u4WriteCount++;
  srand(static_cast<unsigned>(time(nullptr)) + m_u4WriteCount);
  const u8 r = static_cast<u8>(rand() % 256);
  m_abFrame[0] = OV_FILELOG_FRAME_MARK;
  m_abFrame[1] = r;

  u8* payload = m_abFrame + OV_FILELOG_FRAME_HEAD;
  u32 len = kPayloadRoom;
  if (Lz4CtxCompress(m_pLz4, OV_FILELOG_LZ4_ACCELERATION, pRecord, sizeof(*pRecord), payload, &len) != OV_OK) {
    return 0;
  }

  u8 key[OV_FILELOG_KEY_LEN];
  for (u32 i = 0; i < OV_FILELOG_KEY_LEN; i++) {
    key[i] = static_cast<u8>(m_abMaskedKey[i] ^ m_abMask[i] ^ (i % 2 == 0 ? u8{OV_FILELOG_FRAME_MARK} : r));
  }
  u32 outLen = len;
  OvSymmEcbEncrypt(OV_SYMM_RC4, key, payload, len, payload, &outLen);
  OvMemZero(key, sizeof(key));

  const u16 l16 = static_cast<u16>(len);
  PutBe16(m_abFrame + 2, Rotr16(l16, 5));
  PutBe16(m_abFrame + 4, Rotl16(l16, 6));
  const u32 h = LogChecksum(payload, len);
  PutBe16(payload + len, static_cast<u16>(h ^ (h >> 16)));
  return len + OV_FILELOG_FRAME_EXTRA;
}

bool COvFileLogger::AppendLocked(const LogRecord* pRecord) {
  u64 fileSize = 0;
  if (!ReopenIfReplaced(&fileSize)) return false;
  const u32 frameLen = BuildFrame(pRecord);
  if (frameLen == 0) return false;

  LogFileHeader* h = m_pHeader;
  // A header claiming more data than the file holds, or so much that the
  // next frame would overflow the count, is corrupt: start afresh.
  if (h->u4DataBytes > fileSize - kHeaderSize || h->u4DataBytes > UINT32_MAX - kHeaderSize - frameLen) {
    ResetData(0, nullptr);
    h->u4Checksum = HeaderChecksum(h);
  } else if (h->u4RecordCount >= OV_FILELOG_TRIM_AT) {
    if (!TrimLocked(fileSize)) return false;
    // Renewed now: the frame write below may still fail.
    h->u4Checksum = HeaderChecksum(h);
  }

  if (!WriteAll(m_fd, m_abFrame, frameLen, kHeaderSize + static_cast<off_t>(h->u4DataBytes))) {
    StoreHeader();  // a reset or trim above stays done
    return false;
  }
  h->u4RecordCount += 1;
  h->u4DataBytes += frameLen;
  h->u4Checksum = HeaderChecksum(h);
  FillMachineInfo();
  UpdateProcessTable();
  return StoreHeader();
}

void COvFileLogger::ResetData(u32 u4ReadBytes, u8* pbZeros) {
  m_pHeader->u4RecordCount = 0;
  m_pHeader->u4DataBytes = 0;
  if (ftruncate(m_fd, kHeaderSize) != 0 && u4ReadBytes > 0) {
    OvMemZero(pbZeros, u4ReadBytes);
    WriteAll(m_fd, pbZeros, u4ReadBytes, kHeaderSize);
  }
}

bool COvFileLogger::TrimLocked(u64 u8FileSize) {
  const u32 n = m_pHeader->u4DataBytes;
  // A data area the file does not hold cannot be read: reset, as for a
  // failed check, rather than fail every later write.
  if (n == 0 || n > u8FileSize - kHeaderSize) {
    ResetData(0, nullptr);
    return true;
  }
  u8* data = nullptr;
  if (OvBufAllocT(&data, nullptr, n) != OV_OK) return false;
  bool ok = true;
  if (n < OV_FILELOG_FRAME_EXTRA || !ReadAll(m_fd, data, n, kHeaderSize)) {
    ResetData(0, nullptr);
    OvBufFreeT(&data);
    return true;
  }

  // Every frame head must lie inside the data and every frame end within
  // it, and the header may not count more frames than there are.
  const u32 count = m_pHeader->u4RecordCount;
  const u32 drop = count - m_u4MaxRecords;
  u32 at = 0, keepFrom = 0, frames = 0;
  bool sound = true;
  while (at < n && sound) {
    const i32 len = n - at >= OV_FILELOG_FRAME_HEAD ? FrameLength(data + at) : -1;
    sound = len >= 0 && static_cast<u64>(at) + static_cast<u32>(len) + OV_FILELOG_FRAME_EXTRA <= n;
    if (sound) {
      at += static_cast<u32>(len) + OV_FILELOG_FRAME_EXTRA;
      if (++frames == drop) keepFrom = at;
    }
  }
  if (!sound || frames < count) {
    ResetData(n, data);
    OvBufFreeT(&data);
    return true;
  }

  const u32 kept = n - keepFrom;
  if (!WriteAll(m_fd, data + keepFrom, kept, kHeaderSize)) {
    ok = false;
  } else {
    m_pHeader->u4RecordCount = m_u4MaxRecords;
    m_pHeader->u4DataBytes = kept;
    if (ftruncate(m_fd, kHeaderSize + static_cast<off_t>(kept)) != 0) {
      OvMemZero(data, keepFrom);
      WriteAll(m_fd, data, keepFrom, kHeaderSize + static_cast<off_t>(kept));
    }
  }
  OvBufFreeT(&data);
  return ok;
}

void COvFileLogger::UpdateProcessTable() {
  LogFileHeader* h = m_pHeader;
  const ProcessInfo& own = m_machine.process;
  if (h->u4TableValid == 0 || h->u4KernelMajor != m_machine.u4KernelMajor) {
    h->u4KernelMajor = m_machine.u4KernelMajor;
    h->u4KernelMinor = m_machine.u4KernelMinor;
    h->u4OsBits = m_machine.u4OsBits;
    h->u4KernelPatch = m_machine.u4KernelPatch;
    h->u4TableValid = 1;
    h->aProcesses[0] = own;
    h->u4ProcessCount = 1;
    return;
  }
  if (h->u4ProcessCount > OV_FILELOG_PROCESSES) h->u4ProcessCount = OV_FILELOG_PROCESSES;
  for (u32 i = 0; i < h->u4ProcessCount; i++) {
    if (h->aProcesses[i].u4ProcessId == own.u4ProcessId) {
      if (h->aProcesses[i].szExeName[0] != own.szExeName[0]) h->aProcesses[i] = own;
      return;
    }
  }
  if (h->u4ProcessCount == OV_FILELOG_PROCESSES) {
    memmove(&h->aProcesses[0], &h->aProcesses[1], sizeof(ProcessInfo) * (OV_FILELOG_PROCESSES - 1));
    h->u4ProcessCount = OV_FILELOG_PROCESSES - 1;
  }
  h->aProcesses[h->u4ProcessCount++] = own;
}
