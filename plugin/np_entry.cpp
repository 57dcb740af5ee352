// The exported NPAPI entry points and the instance callbacks.
#include "plugin.h"

#include "ovcommon/runtime/log.h"

NPNetscapeFuncs* g_pBrowserFuncs = nullptr;

namespace {

const char kPluginName[] = "qen_npapi";
const char kMimeDescription[] = "application/x-qen-mac_api:*:Basic plugin";

NPError NPP_New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_New");
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  if (instance->pdata == nullptr) {
    if (g_pBrowserFuncs == nullptr || g_pBrowserFuncs->createobject == nullptr) {
      return NPERR_GENERIC_ERROR;
    }
    instance->pdata = g_pBrowserFuncs->createobject(instance, &ScriptableClass);
    OV_LOG(OV_LOG_TRACE, "%s: instance->pdata=%p", "NPP_New", instance->pdata);
  }
  OV_LOG(OV_LOG_TRACE, "-----%s", "NPP_New");
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_Destroy");
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  if (instance->pdata != nullptr) {
    g_pBrowserFuncs->releaseobject(static_cast<NPObject*>(instance->pdata));
    instance->pdata = nullptr;
  }
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP, NPWindow*) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_SetWindow");
  return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP, NPMIMEType, NPStream*, NPBool, uint16_t* stype) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_NewStream");
  if (stype != nullptr) *stype = NP_ASFILEONLY;
  return NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(NPP, NPStream*, NPReason) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_DestroyStream");
  return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_StreamAsFile");
}

int32_t NPP_WriteReady(NPP, NPStream*) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_WriteReady");
  return 0;
}

int32_t NPP_Write(NPP, NPStream*, int32_t, int32_t, void*) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_Write");
  return 0;
}

void NPP_Print(NPP, NPPrint*) { OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_Print"); }

int16_t NPP_HandleEvent(NPP, void*) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_HandleEvent");
  return 0;
}

void NPP_URLNotify(NPP, const char*, NPReason, void*) {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NPP_URLNotify");
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
  OV_LOG(OV_LOG_TRACE, "+++++%s: instance=%p,variable=%d,value=%p", "NPP_GetValue",
         static_cast<void*>(instance), variable, value);
  if (variable == NPPVpluginNeedsXEmbed && value != nullptr) {
    *static_cast<NPBool*>(value) = 1;
    OV_LOG(OV_LOG_TRACE, "-----%s", "NPP_GetValue");
    return NPERR_NO_ERROR;
  }
  if (variable == NPPVpluginScriptableNPObject && instance != nullptr && value != nullptr) {
    NPObject* object = static_cast<NPObject*>(instance->pdata);
    if (object != nullptr) g_pBrowserFuncs->retainobject(object);
    *static_cast<NPObject**>(value) = object;
    OV_LOG(OV_LOG_TRACE, "-----%s", "NPP_GetValue");
    return NPERR_NO_ERROR;
  }
  OV_LOG(OV_LOG_ERROR, "-----%s", "NPP_GetValue");
  return NPERR_GENERIC_ERROR;
}

NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value) {
  OV_LOG(OV_LOG_TRACE, "+++++%s: instance=%p,variable=%d,value=%p", "NPP_SetValue",
         static_cast<void*>(instance), variable, value);
  return NPERR_GENERIC_ERROR;
}

}  // namespace

void FillPluginFuncs(NPPluginFuncs* pFuncs) {
  pFuncs->size = sizeof(NPPluginFuncs);
  pFuncs->version = 22;
  pFuncs->newp = NPP_New;
  pFuncs->destroy = NPP_Destroy;
  pFuncs->setwindow = NPP_SetWindow;
  pFuncs->newstream = NPP_NewStream;
  pFuncs->destroystream = NPP_DestroyStream;
  pFuncs->asfile = NPP_StreamAsFile;
  pFuncs->writeready = NPP_WriteReady;
  pFuncs->write = NPP_Write;
  pFuncs->print = NPP_Print;
  pFuncs->event = NPP_HandleEvent;
  pFuncs->urlnotify = NPP_URLNotify;
  pFuncs->getvalue = NPP_GetValue;
  pFuncs->setvalue = NPP_SetValue;
}

QEN_EXPORT NPError NP_Initialize(NPNetscapeFuncs* bFuncs, NPPluginFuncs* pFuncs) {
  OV_LOG(OV_LOG_TRACE, "+++++%s(browserFuncs=%p,pluginFuncs=%p)", "NP_Initialize",
         static_cast<void*>(bFuncs), static_cast<void*>(pFuncs));
  // Without both tables the plug-in can neither be called nor call back.
  if (bFuncs == nullptr || pFuncs == nullptr) {
    OV_LOG(OV_LOG_ERROR, "-----%s", "NP_Initialize");
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  g_pBrowserFuncs = bFuncs;
  FillPluginFuncs(pFuncs);
  OV_LOG(OV_LOG_TRACE, "-----%s", "NP_Initialize");
  return NPERR_NO_ERROR;
}

// Kept beside the exported entry points for hosts that ask for the table
// separately; not exported on Linux.
extern "C" NPError NP_GetEntryPoints(NPPluginFuncs* pFuncs) {
  OV_LOG(OV_LOG_TRACE, "+++++%s(pluginFuncs=%p)", "NP_GetEntryPoints", static_cast<void*>(pFuncs));
  if (pFuncs == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  FillPluginFuncs(pFuncs);
  OV_LOG(OV_LOG_TRACE, "-----%s", "NP_GetEntryPoints");
  return NPERR_NO_ERROR;
}

QEN_EXPORT NPError NP_Shutdown() {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NP_Shutdown");
  return NPERR_NO_ERROR;
}

QEN_EXPORT const char* NP_GetMIMEDescription() {
  OV_LOG(OV_LOG_TRACE, "+++++%s", "NP_GetMIMEDescription");
  return kMimeDescription;
}

QEN_EXPORT NPError NP_GetValue(void* future, NPPVariable variable, void* value) {
  OV_LOG(OV_LOG_TRACE, "+++++%s(instance=%p,variable=%d,value=%p)", "NP_GetValue", future,
         variable, value);
  if ((variable == NPPVpluginNameString || variable == NPPVpluginDescriptionString) &&
      value != nullptr) {
    *static_cast<const char**>(value) = kPluginName;
  }
  return NPERR_NO_ERROR;
}
