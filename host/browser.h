// A stand-in for a browser's NPAPI side: loads a plug-in, offers it the
// browser functions (memory, identifiers, objects) and calls it as a page
// would. Used by the nphost tool and by the plug-in's tests.
#ifndef QEN_HOST_BROWSER_H
#define QEN_HOST_BROWSER_H

#include <cstdint>
#include <string>

#include "npapi/npapi.h"

namespace nphost {

// The browser functions and their bookkeeping (one per process: NPAPI
// callbacks carry no context).
struct Browser {
  NPNetscapeFuncs funcs;
  long allocations;       // NPN_MemAlloc blocks not yet freed
  long objects;           // live NPObjects
  bool failAllocations;   // make NPN_MemAlloc return NULL
};

// The process's browser, with its function table filled in.
Browser& TheBrowser();

NPIdentifier StringIdentifier(const char* name);
NPIdentifier IntIdentifier(int32_t value);
// Frees a variant's string with NPN_MemFree, as a browser does.
void ReleaseVariant(NPVariant* v);
// The variant as a page would print it: "text" in quotes, numbers bare.
std::string DescribeVariant(const NPVariant& v);

// A loaded plug-in library and its four exported entry points.
class Plugin {
 public:
  explicit Plugin(const std::string& path);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  void* Symbol(const char* name) const;

  NP_InitializeFunc Initialize = nullptr;
  NP_ShutdownFunc Shutdown = nullptr;
  NP_GetMIMEDescriptionFunc GetMIMEDescription = nullptr;
  NP_GetValueFunc GetValue = nullptr;
  NPPluginFuncs funcs{};

  // Closes the library now (the destructor does it otherwise).
  void Unload();

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// One plug-in instance on a page with its scriptable object.
class Instance {
 public:
  Instance(Plugin& plugin, const char* mimeType);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  NPError newResult() const { return newResult_; }
  NPP npp() { return &npp_; }
  // NPP_GetValue(scriptable object): one more reference each call.
  NPObject* GetScriptableObject();
  // A page's call object.name(); false when the plug-in refuses the call.
  bool Invoke(NPObject* object, const char* name, NPVariant* result);
  bool GetProperty(NPObject* object, const char* name, NPVariant* result);
  NPError Destroy();

 private:
  Plugin& plugin_;
  NPP_t npp_{};
  NPError newResult_ = NPERR_GENERIC_ERROR;
  bool destroyed_ = false;
};

}  // namespace nphost

#endif
