// Starts the library when the shared object is loaded and stops it when it
// is unloaded, only in the process that loaded it (a forked child that
// exits must not tear down its parent's library).
#include "ovcommon/runtime/common.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/sys.h"
#include "vendor_loader.h"

namespace {

u32 g_u4LoaderPid = 0;

__attribute__((constructor)) void SO_Load() {
  g_u4LoaderPid = OvGetProcessId();
  OvCommonInit();
  OV_LOG(OV_LOG_TRACE, "+++++%s", "SO_Load");
}

__attribute__((destructor)) void SO_Unload() {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "SO_Unload");
  if (OvGetProcessId() == g_u4LoaderPid) OvCommonUninit();
  g_u4LoaderPid = 0;
  QenReleaseOcxLib();
}

}  // namespace
