#include "vendor_loader.h"

#include <dlfcn.h>

#include <cstring>

#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/result.h"

const VendorLibrary kVendorLibraries[4] = {
    {"/opt/apps/qen.detector/com.ovanteq/files/bin/libqen_ov.so", 1},
    {"/opt/apps/qen.detector/com.pltk.qen_cert_pltk/files/lib/libqen_pltk_Linux_ukey_for_NPAPI.so",
     2},
    {"/opt/apps/qen.detector/com.mvo.uosqen/files/bin/libK7NPPlugin_QEN.so", 3},
    {"/opt/apps/qen.detector/com.ferncroft/files/lib/libfc_qen_cert_gm.so", 4},
};

const char* const kVendorFunctionNames[VENDOR_FUNCTIONS] = {
    "checkKeyExit", "GetMediaID", "SetUKeyIDRandom", "GetUKeyID", "CryptSign",  "DetachedSign",
    "FreeMemory",   "getQENVersion", "GetCert",      "GetCertGM", "GetParam",   "WriteParam",
};

const char kLogSdkPath[] = "/opt/apps/qen.detector/com.ovanteq/files/bin/libQenLogSdk.so";

u8 gs_bLibInited = 0;
VendorTableState VendorTable;

namespace {

typedef u32 (*LogSdkInitFunc)(void** ppContext, u32 flags);
typedef u32 (*LogSdkReleaseFunc)(void* pContext);
typedef u32 (*GetLogFunctionListFunc)(void** pList);

void* g_hLogSdk = nullptr;
void* g_pLogContext = nullptr;
void* LogFunctionList[LOG_FUNCTIONS];

u32 Leave(u32 code) {
  OV_LOG(OV_LOG_TRACE, "---QenAssertInitOcxLib() leave---, gs_bLibInited = %08x", gs_bLibInited);
  return code;
}

}  // namespace

u32 QenAssertInitOcxLib() {
  if (gs_bLibInited) return Leave(OV_OK);

  // A new attempt after a failed SDK start: the libraries opened by that
  // attempt are closed before the table is cleared, so no handle is lost.
  for (void*& h : VendorTable.handles) {
    if (h != nullptr) dlclose(h);
    h = nullptr;
  }
  if (g_hLogSdk != nullptr) dlclose(g_hLogSdk);
  g_hLogSdk = nullptr;
  memset(&VendorTable, 0, sizeof(VendorTable));

  for (u32 i = 0; i < 4; ++i) {
    const VendorLibrary& lib = kVendorLibraries[i];
    void* h = dlopen(lib.path, RTLD_NOW);
    if (h == nullptr) {
      OV_LOG(OV_LOG_ERROR, "Load Dll Failed, vender = %d, dll=%s", static_cast<int>(lib.vendorId),
             lib.path);
      continue;
    }
    VendorTable.handles[i] = h;
    VendorTable.entries[i].vendorId = lib.vendorId;
    for (u32 f = 0; f < VENDOR_FUNCTIONS; ++f) {
      VendorTable.entries[i].functions[f] = dlsym(h, kVendorFunctionNames[f]);
    }
    ++VendorTable.loadedCount;
  }

  g_hLogSdk = dlopen(kLogSdkPath, RTLD_NOW);
  if (g_hLogSdk == nullptr) {
    OV_LOG(OV_LOG_ERROR, "Load qen log Dll Failed");
    gs_bLibInited = 1;
    return Leave(OV_OK);
  }
  auto getList = reinterpret_cast<GetLogFunctionListFunc>(dlsym(g_hLogSdk, "GetLogFunctionList"));
  if (getList == nullptr) {
    gs_bLibInited = 1;
    return Leave(OV_OK);
  }
  memset(LogFunctionList, 0, sizeof(LogFunctionList));
  getList(LogFunctionList);
  u32 code = OV_E_FAILED;
  if (LogFunctionList[1] != nullptr) {
    code = reinterpret_cast<LogSdkInitFunc>(LogFunctionList[1])(&g_pLogContext, 0);
  }
  if (code == OV_OK) {
    gs_bLibInited = 1;
    return Leave(OV_OK);
  }
  OV_LOG_RESULT(code);
  return Leave(code);
}

u32 QenReleaseOcxLib() {
  if (!gs_bLibInited) return OV_OK;
  for (void*& h : VendorTable.handles) {
    if (h != nullptr) dlclose(h);
    h = nullptr;
  }
  // The resolved functions went with their libraries.
  memset(VendorTable.entries, 0, sizeof(VendorTable.entries));
  if (g_hLogSdk == nullptr) return OV_OK;
  if (LogFunctionList[2] != nullptr) {
    reinterpret_cast<LogSdkReleaseFunc>(LogFunctionList[2])(g_pLogContext);
  }
  dlclose(g_hLogSdk);
  g_hLogSdk = nullptr;
  g_pLogContext = nullptr;
  return OV_OK;
}
