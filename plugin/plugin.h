// Internal declarations shared by the plug-in's files.
#ifndef QEN_PLUGIN_PLUGIN_H
#define QEN_PLUGIN_PLUGIN_H

#include "npapi/npapi.h"
#include "ovcommon/runtime/types.h"

#define QEN_EXPORT extern "C" __attribute__((visibility("default")))

enum : u32 {
  RESULT_BUFFER_SIZE = 81920,
  RESULT_CLEAR_SIZE = 8192,  // cleared before every method call
};

// Page-method result codes (plain decimals the page receives).
enum : u32 {
  QEN_OK = 0,
  QEN_E_IFLIST = 1,          // the interface list could not be read
  QEN_E_NOT_INSTALLED = 1021, // no "Version:" line, or no memory for it
  QEN_E_COMMAND = 8888,      // the package query could not be started
};

// The browser's function table as NP_Initialize received it.
extern NPNetscapeFuncs* g_pBrowserFuncs;

// Text result of the last page method, and its code (the errorNum property).
extern char ResultBuffer[RESULT_BUFFER_SIZE];
extern u32 LastErrorNum;

extern NPClass ScriptableClass;

// Page methods: write their text into ResultBuffer and return a code above.
u32 GetAllMacinfo();
u32 GetEVersion();

// Fills the plug-in's function table (size 120, version 22).
void FillPluginFuncs(NPPluginFuncs* pFuncs);

#endif
