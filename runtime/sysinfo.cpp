// Identification of the machine: word size, language, kernel, OS name.
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/sys.h"
#include "runtime/sysinfo_internal.h"

namespace {

const char kIssueCmd[] = "cat /etc/issue";
const char kLsbCmd[] = "lsb_release -a | grep Description | awk -F: '{ print $2 }'";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the first line of a command's output into pszText (OV_PATH_CCH
// bytes, zeroed by the caller) and trims it.
void ReadFirstLine(const char* pszCmd, char* pszText) {
  FILE* fp = popen(pszCmd, "r");
  if (fp == nullptr) return;
  if (fgets(pszText, OV_PATH_CCH, fp) != nullptr) OvTrimIssueLine(pszText);
  pclose(fp);
}

}  // namespace

i32 OvGetOsBits() {
  FILE* fp = popen("getconf LONG_BIT", "r");
  if (fp == nullptr) return -1;
  char bits[3] = {};
  const char* line = fgets(bits, sizeof(bits), fp);
  pclose(fp);
  if (line == nullptr || bits[0] == 0) return -2;
  return strcmp(bits, "64") == 0 ? 1 : 0;
}

u32 OvIs64BitOs() { return OvGetOsBits() == 1 ? 1 : 0; }

u32 OvGetUiLanguage(u32* pu4Language) {
  if (pu4Language == nullptr) return OV_E_INVALID_PARAM;
  const char* lang = getenv("LANG");
  u32 value = 0;
  if (lang != nullptr) {
    if (strstr(lang, "zh_HK") != nullptr || strstr(lang, "zh_TW") != nullptr) {
      value = 2;
    } else if (strstr(lang, "en_") != nullptr) {
      value = 1;
    }
  }
  *pu4Language = value;
  return OV_OK;
}

void OvParseKernelRelease(const char* pszRelease, u32* pu4Major, u32* pu4Minor,
                          u32* pu4Patch) {
  char text[sizeof(utsname::release)] = {};
  if (pszRelease != nullptr) OvStrCopy(text, sizeof(text), pszRelease);
  char* dash = strchr(text, '-');
  if (dash != nullptr) *dash = 0;
  u32 major = 0, minor = 0, patch = 0;
  char* dot = strchr(text, '.');
  if (dot != nullptr) {
    major = static_cast<u32>(strtol(text, nullptr, 10));
    minor = static_cast<u32>(strtol(dot + 1, nullptr, 10));
    const char* next = strchr(dot + 1, '.');
    if (next != nullptr) patch = static_cast<u32>(strtol(next + 1, nullptr, 10));
  }
  if (pu4Major != nullptr) *pu4Major = major;
  if (pu4Minor != nullptr) *pu4Minor = minor;
  if (pu4Patch != nullptr) *pu4Patch = patch;
}

u32 OvGetKernelVersion(u32* pu4Major, u32* pu4Minor, u32* pu4Patch) {
  struct utsname uts;
  memset(&uts, 0, sizeof(uts));
  uname(&uts);
  OvParseKernelRelease(uts.release, pu4Major, pu4Minor, pu4Patch);
  return OV_OK;
}

void OvTrimIssueLine(char* pszText) {
  if (pszText == nullptr || pszText[0] == 0) return;
  const char* start = pszText;
  while (IsBlank(*start)) ++start;
  size_t len = strlen(start);
  memmove(pszText, start, len + 1);
  // The first character is never trimmed.
  while (len > 1 && (IsBlank(pszText[len - 1]) || pszText[len - 1] == '\r' ||
                     pszText[len - 1] == '\n' || pszText[len - 1] == '\\')) {
    pszText[--len] = 0;
  }
  if (len <= 1) return;
  for (size_t i = 0; i + 1 < len; ++i) {
    const char next = pszText[i + 1];
    if (pszText[i] == '\\' && (next == 'l' || next == 'n' || next == 'S')) {
      pszText[i] = 0;
      return;
    }
  }
}

void OvBuildOsDescription(const char* pszIssueCmd, const char* pszLsbCmd, char* pszText) {
  memset(pszText, 0, OV_PATH_CCH);
  ReadFirstLine(pszIssueCmd, pszText);
  if (pszText[0] != 0) return;
  ReadFirstLine(pszLsbCmd, pszText);
  if (pszText[0] != 0) return;
  u32 major = 0, minor = 0, patch = 0;
  OvGetKernelVersion(&major, &minor, &patch);
  OvStrPrintf(pszText, OV_PATH_CCH, "Linux %u.%u.%u (%s)", major, minor, patch,
              OvIs64BitOs() ? "x64" : "x86");
}

u32 OvGetOsDescription(char* pszOut, u32* pu4Len) {
  if (pu4Len == nullptr) return OV_E_INVALID_PARAM;
  char text[OV_PATH_CCH];
  OvBuildOsDescription(kIssueCmd, kLsbCmd, text);
  return OvCopyOutString(text, static_cast<u32>(strlen(text)), pszOut, pu4Len);
}
