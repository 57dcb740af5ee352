// Text formatting of calendar records with the pattern letters of
// OvTimeFormat.
#include <cstring>

#include "ovcommon/runtime/bytearray.h"
#include "ovcommon/runtime/datetime.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"

namespace {

// The field texts that pattern letters stand for.
struct FieldTexts {
  char year[5];
  char month[3], day[3], hour[3], hour12[3], minute[3], second[3];
  char milli[4], micro[4];
  bool pm;
};

void Prepare(const DateTime& d, FieldTexts* f) {
  // A year beyond four digits is cut (and the cut logged) by the bounded print.
  OvStrPrintf(f->year, sizeof(f->year), "%04d", d.year);
  OvStrPrintf(f->month, sizeof(f->month), "%02d", d.month);
  OvStrPrintf(f->day, sizeof(f->day), "%02d", d.day);
  OvStrPrintf(f->hour, sizeof(f->hour), "%02d", d.hour);
  const int h12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  OvStrPrintf(f->hour12, sizeof(f->hour12), "%02d", h12);
  OvStrPrintf(f->minute, sizeof(f->minute), "%02d", d.minute);
  OvStrPrintf(f->second, sizeof(f->second), "%02d", d.second);
  OvStrPrintf(f->milli, sizeof(f->milli), "%03d", d.millisecond);
  OvStrPrintf(f->micro, sizeof(f->micro), "%03d", d.microsecond);
  f->pm = d.hour >= 12;
}

// Appends cannot fail the format: without memory the text comes out shorter.
void Put(ByteArray* a, const char* s, u32 n) { OvArrayAppend(a, s, n); }

void PutRepeated(ByteArray* a, const char* s, u32 n, u32 times) {
  for (u32 i = 0; i < times; ++i) Put(a, s, n);
}

u32 RunLength(const char* p, char letter) {
  u32 n = 0;
  while (p[n] == letter) ++n;
  return n;
}

// The year text always has four digits: years start at 1900 and longer
// ones are cut.
void PutYear(ByteArray* a, const FieldTexts& f, u32 n) {
  PutRepeated(a, f.year, 4, n / 4);
  const u32 rest = n % 4;
  if (rest >= 2) Put(a, f.year + 2, 2);
  if (rest % 2 == 1) Put(a, "Y", 1);
}

// Pairs give the two-digit text; an odd last letter drops a leading zero.
void PutPairs(ByteArray* a, const char* text, u32 n) {
  PutRepeated(a, text, 2, n / 2);
  if (n % 2 == 1) {
    if (text[0] == '0') {
      Put(a, text + 1, 1);
    } else {
      Put(a, text, 2);
    }
  }
}

// Triples give the three-digit text; one or two left-over letters stay.
void PutTriples(ByteArray* a, const char* text, u32 n, char letter) {
  PutRepeated(a, text, 3, n / 3);
  PutRepeated(a, &letter, 1, n % 3);
}

void PutMeridiem(ByteArray* a, bool pm, u32 n) {
  PutRepeated(a, pm ? "PM" : "AM", 2, n / 2);
  if (n % 2 == 1) Put(a, pm ? "P" : "A", 1);
}

// Each step takes a run of every token letter in this fixed order, then one
// literal character; the step that copies the terminating NUL is the last.
void Walk(ByteArray* a, const FieldTexts& f, const char* p) {
  static constexpr char kOrder[] = "YMDHhmsSut";
  for (;;) {
    for (const char* letter = kOrder; *letter != 0; ++letter) {
      const u32 n = RunLength(p, *letter);
      if (n == 0) continue;
      switch (*letter) {
        case 'Y': PutYear(a, f, n); break;
        case 'M': PutPairs(a, f.month, n); break;
        case 'D': PutPairs(a, f.day, n); break;
        case 'H': PutPairs(a, f.hour, n); break;
        case 'h': PutPairs(a, f.hour12, n); break;
        case 'm': PutPairs(a, f.minute, n); break;
        case 's': PutPairs(a, f.second, n); break;
        case 'S': PutTriples(a, f.milli, n, 'S'); break;
        case 'u': PutTriples(a, f.micro, n, 'u'); break;
        case 't': PutMeridiem(a, f.pm, n); break;
      }
      p += n;
    }
    Put(a, p, 1);
    if (*p == 0) return;
    ++p;
  }
}

}  // namespace

u32 OvTimeFormat(const DateTime* pDate, const char* pszPattern, char* pszOut, u32* pu4Len) {
  if (OvTimeValidateDate(pDate) == nullptr || pu4Len == nullptr) return OV_E_INVALID_PARAM;
  const DateTime& d = *pDate;
  if (pszPattern == nullptr || pszPattern[0] == 0) {
    char text[256] = {};
    OvStrPrintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                d.minute, d.second);
    return OvCopyOutString(text, static_cast<u32>(strlen(text)), pszOut, pu4Len);
  }

  ByteArray* array = nullptr;
  u32 rc = OvArrayCreate(&array);
  if (rc != OV_OK) {
    OV_LOG_RESULT(rc);
    return rc;
  }
  FieldTexts fields;
  Prepare(d, &fields);
  Walk(array, fields, pszPattern);

  const char* text = reinterpret_cast<const char*>(OvArrayGetData(array));
  if (text == nullptr) text = "";
  rc = OvCopyOutString(text, static_cast<u32>(strlen(text)), pszOut, pu4Len);
  if (rc != OV_OK) OV_LOG_RESULT(rc);
  OvArrayDestroy(&array);
  return rc;
}
