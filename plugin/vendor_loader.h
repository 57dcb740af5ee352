// Loader of the vendors' USB-key libraries and of the logging SDK library,
// all opened by absolute path from the detector package.
#ifndef QEN_PLUGIN_VENDOR_LOADER_H
#define QEN_PLUGIN_VENDOR_LOADER_H

#include "ovcommon/runtime/types.h"

enum : u32 {
  VENDOR_SLOTS = 16,
  VENDOR_FUNCTIONS = 12,
  LOG_FUNCTIONS = 8,
};

struct VendorLibrary {
  const char* path;
  u32 vendorId;
};

// The vendor's functions, in resolution order; nothing calls them here.
struct VendorEntry {
  u32 vendorId;
  void* functions[VENDOR_FUNCTIONS];
};

struct VendorTableState {
  i32 loadedCount;
  void* handles[VENDOR_SLOTS];
  VendorEntry entries[VENDOR_SLOTS];
};

extern const VendorLibrary kVendorLibraries[4];
extern const char* const kVendorFunctionNames[VENDOR_FUNCTIONS];
extern const char kLogSdkPath[];

extern u8 gs_bLibInited;
extern VendorTableState VendorTable;

// Opens the vendor libraries and the logging SDK once; 0, or the code of
// a failed SDK initialisation.
u32 QenAssertInitOcxLib();
// Unloads whatever QenAssertInitOcxLib loaded; 0.
u32 QenReleaseOcxLib();

#endif
