// The two page methods: MAC addresses of the Ethernet-type interfaces and
// the installed version of the detector package.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"
#include "plugin.h"

namespace {

const char kPackageName[] = "qen.detector";

bool Qualifies(const ifaddrs* ifa) {
  if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_PACKET) return false;
  if (ifa->ifa_name != nullptr && strcmp(ifa->ifa_name, "lo") == 0) return false;
  return reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr)->sll_halen == 6;
}

// A text that does not fit with its terminator leaves the buffer zeroed.
void StoreResult(const char* text, size_t length) {
  OvMemCopy(ResultBuffer, RESULT_BUFFER_SIZE, text, length + 1);
}

}  // namespace

u32 GetAllMacinfo() {
  OV_LOG(OV_LOG_TRACE, "Function %s enter", "GetAllMacinfo");
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return QEN_E_IFLIST;
  std::string text;
  try {
    for (const ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
      if (!Qualifies(ifa)) continue;
      const unsigned char* a = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr)->sll_addr;
      char mac[18];
      snprintf(mac, sizeof(mac), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4],
               a[5]);
      if (!text.empty()) text += '#';
      text += mac;
    }
  } catch (...) {
    // Out of memory while joining: report it as an unreadable list.
    freeifaddrs(list);
    return QEN_E_IFLIST;
  }
  freeifaddrs(list);
  StoreResult(text.c_str(), text.size());
  OV_LOG(OV_LOG_TRACE, "Function %s leave, u4Result=%08X", "GetAllMacinfo", QEN_OK);
  return QEN_OK;
}

u32 GetEVersion() {
  char command[256] = {};
  OvStrPrintf(command, sizeof(command), "dpkg -s %s 2>/dev/null", kPackageName);
  FILE* pipe = popen(command, "r");
  if (pipe == nullptr) {
    OV_LOG(OV_LOG_TRACE, "Function %s leave, u4Result=%08X", "GetEVersion", QEN_E_COMMAND);
    return QEN_E_COMMAND;
  }
  char line[260] = {};
  bool found = false;
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    if (strncmp(line, "Version:", 8) == 0) {
      found = true;
      break;
    }
  }
  if (!found) {
    pclose(pipe);
    OV_LOG(OV_LOG_TRACE, "Function %s leave, u4Result=%08X", "GetEVersion", QEN_E_NOT_INSTALLED);
    return QEN_E_NOT_INSTALLED;
  }
  char* value = line + 8;
  if (*value == ' ' || *value == '\t') value += strspn(value, " \t");
  const size_t n = strlen(value);
  if (n > 0 && value[n - 1] == '\n') value[n - 1] = 0;
  char* copy = strdup(value);
  pclose(pipe);
  if (copy == nullptr) {
    OV_LOG(OV_LOG_TRACE, "Function %s leave, u4Result=%08X", "GetEVersion", QEN_E_NOT_INSTALLED);
    return QEN_E_NOT_INSTALLED;
  }
  StoreResult(copy, strlen(copy));
  free(copy);
  OV_LOG(OV_LOG_TRACE, "Function %s leave, u4Result=%08X", "GetEVersion", QEN_OK);
  return QEN_OK;
}
