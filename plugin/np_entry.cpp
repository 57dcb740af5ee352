// Exported NPAPI entry points (being filled in).
#include "npapi/npapi.h"

#define QEN_EXPORT extern "C" __attribute__((visibility("default")))

QEN_EXPORT NPError NP_Initialize(NPNetscapeFuncs*, NPPluginFuncs*) { return NPERR_GENERIC_ERROR; }
QEN_EXPORT NPError NP_Shutdown() { return NPERR_NO_ERROR; }
QEN_EXPORT const char* NP_GetMIMEDescription() { return "application/x-qen-mac_api:*:Basic plugin"; }
QEN_EXPORT NPError NP_GetValue(void*, NPPVariable, void*) { return NPERR_NO_ERROR; }
