// The fixed binary records of the logging service. LogRecord goes into the
// shared-memory ring (read by another process) and the log file, and
// ProcessInfo sits in the log file's header: both layouts are fixed to the
// byte, integers in the machine's byte order.
#ifndef OVCOMMON_RUNTIME_LOGRECORD_H
#define OVCOMMON_RUNTIME_LOGRECORD_H

#include <cstddef>

#include "ovcommon/runtime/types.h"

enum : u32 {
  OV_LOG_FILE_CCH = 128,       // source path field; longer paths keep their tail
  OV_LOG_RECORD_TEXT_CCH = 4104,
  OV_LOG_EXE_CCH = 32,
  OV_LOG_ADDRESS_CCH = 20,
  OV_LOG_USER_CCH = 20,
  OV_LOG_RECORD_SIZE = 5120,
};

// 1970-01-01 in 100-nanosecond units since 1601-01-01 UTC.
constexpr u64 OV_LOG_TIME_UNIX_EPOCH = 116444736000000000ull;

struct ProcessInfo {
  u32 u4ProcessId;
  char szExeName[OV_LOG_EXE_CCH]; // last component of /proc/self/exe
  u32 u4WordSize;                 // pointer width in bits
  char szAddress[OV_LOG_ADDRESS_CCH];
  char szUser[OV_LOG_USER_CCH];
};

struct LogRecord {
  u32 u4Level;
  char szFile[OV_LOG_FILE_CCH];
  u8 abTime[8]; // u64 time, unaligned: use OvLogRecordSetTime/GetTime
  u32 u4ProcessId;
  u32 u4ThreadId; // low 32 bits of the system thread id
  u32 u4Line;
  char szText[OV_LOG_RECORD_TEXT_CCH];
  u64 u8Time; // the same value as abTime
  // The writer's identity: filled by the ring sink only.
  u32 u4WordSize;
  char szExeName[OV_LOG_EXE_CCH];
  char szAddress[OV_LOG_ADDRESS_CCH];
  char szUser[OV_LOG_USER_CCH];
  u32 u4Reserved;
  u8 abReserved[776];
};

static_assert(sizeof(ProcessInfo) == 80);
static_assert(offsetof(ProcessInfo, u4ProcessId) == 0);
static_assert(offsetof(ProcessInfo, szExeName) == 4);
static_assert(offsetof(ProcessInfo, u4WordSize) == 36);
static_assert(offsetof(ProcessInfo, szAddress) == 40);
static_assert(offsetof(ProcessInfo, szUser) == 60);

static_assert(sizeof(LogRecord) == OV_LOG_RECORD_SIZE);
static_assert(offsetof(LogRecord, u4Level) == 0);
static_assert(offsetof(LogRecord, szFile) == 4);
static_assert(offsetof(LogRecord, abTime) == 132);
static_assert(offsetof(LogRecord, u4ProcessId) == 140);
static_assert(offsetof(LogRecord, u4ThreadId) == 144);
static_assert(offsetof(LogRecord, u4Line) == 148);
static_assert(offsetof(LogRecord, szText) == 152);
static_assert(offsetof(LogRecord, u8Time) == 4256);
static_assert(offsetof(LogRecord, u4WordSize) == 4264);
static_assert(offsetof(LogRecord, szExeName) == 4268);
static_assert(offsetof(LogRecord, szAddress) == 4300);
static_assert(offsetof(LogRecord, szUser) == 4320);
static_assert(offsetof(LogRecord, u4Reserved) == 4340);
static_assert(offsetof(LogRecord, abReserved) == 4344);

// The current wall-clock time in 100-nanosecond units since 1601-01-01 UTC,
// at microsecond resolution.
u64 OvLogTimeStamp();
// The same scale for a Unix time in seconds and microseconds.
u64 OvLogTimeFromUnix(i64 i8Seconds, u32 u4Micros);

// Stores the time at both of the record's time fields.
void OvLogRecordSetTime(LogRecord* pRecord, u64 u8Time);
// The time at offset 132.
u64 OvLogRecordGetTime(const LogRecord* pRecord);
// Stores the source path, keeping its last 127 characters when longer; a
// NULL path leaves the field as it is.
void OvLogRecordSetFile(LogRecord* pRecord, const char* pszFile);

// Zeroes *pInfo and fills it for the calling process: id, executable name,
// word size, "0.0.0.0" and the real user's name (else "*" and the login name).
void FillProcessInfo(ProcessInfo* pInfo);

#endif
