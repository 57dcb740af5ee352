#include "ovcommon/runtime/common.h"

#include "ovcommon/crypto/curve.h"
#include "ovcommon/crypto/rand.h"
#include "ovcommon/runtime/atomic.h"
#include "ovcommon/runtime/channel.h"
#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/logger.h"
#include "ovcommon/runtime/result.h"
#include "ovcommon/runtime/sharemem.h"

namespace {

const char kPresenceMarker[] = "{8A2004A0-F603-4236-A2AB-66-RVProject}";

// Kept in writable data and touched at start so every build carries it.
char g_szVersionText[] = "OvCommon lib version 6.4.0.11";

u32 g_u4StartLock = 0;
u32 g_u4StartCount = 0;
ShareMemHandle* g_pPresenceMarker = nullptr;

void TouchVersionText() {
  volatile char* first = g_szVersionText;
  *first = *first;
}

// The runtime services; a failure leaves that service absent. libcrypto's
// own draws (big-number ranges, nonces, primes) come from the library's
// pool while it is started.
void OvRuntimeInit() {
  TinyRandInstall();
  FileRefInit();
  OvShareMemCreate(kPresenceMarker, 1, &g_pPresenceMarker);
  OvLogCreate();
  OvCommunicationInit();
}

// In reverse: the registry outlives every object that uses it.
void OvRuntimeUninit() {
  OvCommunicationUninit();
  OvLogDestroy();
  OvShareMemClose(g_pPresenceMarker);
  g_pPresenceMarker = nullptr;
  FileRefUninit();
  // Put back libcrypto's generator before the library can be unloaded.
  TinyRandUninstall();
}

}  // namespace

u32 OvCommonInit() {
  OvSpinLock(&g_u4StartLock);
  if (g_u4StartCount == 0) {
    TouchVersionText();
    const u32 rc = TinyEccCurveCacheInit();
    if (rc != OV_OK) {
      OV_LOG_RESULT(rc);
      OvSpinUnlock(&g_u4StartLock);
      return rc;
    }
    OvRuntimeInit();
  }
  ++g_u4StartCount;
  OvSpinUnlock(&g_u4StartLock);
  return OV_OK;
}

u32 OvCommonUninit() {
  OvSpinLock(&g_u4StartLock);
  if (g_u4StartCount == 0) {
    OvSpinUnlock(&g_u4StartLock);
    return OV_COMMON_STOP_UNBALANCED;
  }
  if (--g_u4StartCount == 0) {
    OvRuntimeUninit();
    TinyEccCurveCacheFree();
  }
  OvSpinUnlock(&g_u4StartLock);
  return OV_OK;
}

u32 OvCommonGetVersion() { return OV_COMMON_VERSION; }

const char* OvCommonGetVersionString() { return "6.4.0.11"; }
