/*
 * Plays the browser to a plug-in loaded from a shared library. Calls run both ways: the plug-in
 * reaches the memory, identifier and object functions through the table in TheBrowser(), while
 * Plugin and Instance call into the library through its exported symbols and its own function
 * table. The block and object counters in the one shared Browser show what is still held. An
 * Instance needs its Plugin loaded, with funcs filled in, from construction until Destroy has run.
 */
#include "host/browser.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace nphost {
namespace {

// Identifiers live for the process, as in a browser.
struct Identifier {
  bool isString;
  std::string text;
  int32_t value;
};

// Guards lookup and insertion in both maps. Reading through an identifier takes no lock, because
// an Identifier does not change once it is stored.
std::mutex g_idMutex;
std::map<std::string, std::unique_ptr<Identifier>> g_stringIds;
std::map<int32_t, std::unique_ptr<Identifier>> g_intIds;

void* MemAlloc(uint32_t size) {
  Browser& b = TheBrowser();
  if (b.failAllocations) return nullptr;
  // A request for 0 bytes still gets a real block, so NULL means failure only.
  void* p = malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++b.allocations;
  return p;
}

void MemFree(void* p) {
  if (p == nullptr) return;
  --TheBrowser().allocations;
  free(p);
}

NPUTF8* UTF8FromIdentifier(NPIdentifier id) {
  const auto* ident = static_cast<const Identifier*>(id);
  if (ident == nullptr || !ident->isString) return nullptr;
  // Allocated with the browser allocator: the caller frees it with NPN_MemFree.
  Browser& b = TheBrowser();
  const bool saved = b.failAllocations;
  // Simulated allocation failure is suspended for this one block, which still goes through
  // MemAlloc and so is counted like the others.
  b.failAllocations = false;
  auto* text = static_cast<NPUTF8*>(MemAlloc(static_cast<uint32_t>(ident->text.size() + 1)));
  b.failAllocations = saved;
  if (text != nullptr) memcpy(text, ident->text.c_str(), ident->text.size() + 1);
  return text;
}

bool IdentifierIsString(NPIdentifier id) {
  return id != nullptr && static_cast<const Identifier*>(id)->isString;
}

int32_t IntFromIdentifier(NPIdentifier id) {
  const auto* ident = static_cast<const Identifier*>(id);
  // 0 also stands for a null or string identifier; IdentifierIsString tells a string from the
  // integer 0.
  return ident != nullptr && !ident->isString ? ident->value : 0;
}

NPObject* CreateObject(NPP npp, NPClass* aClass) {
  if (aClass == nullptr) return nullptr;
  NPObject* o = aClass->allocate != nullptr ? aClass->allocate(npp, aClass)
                                            : static_cast<NPObject*>(malloc(sizeof(NPObject)));
  if (o == nullptr) return nullptr;
  o->_class = aClass;
  // The creator holds the first reference, so one ReleaseObject without a retain destroys the
  // object.
  o->referenceCount = 1;
  ++TheBrowser().objects;
  return o;
}

NPObject* RetainObject(NPObject* o) {
  if (o != nullptr) ++o->referenceCount;
  return o;
}

void ReleaseObject(NPObject* o) {
  if (o == nullptr || --o->referenceCount != 0) return;
  --TheBrowser().objects;
  if (o->_class != nullptr && o->_class->deallocate != nullptr) {
    o->_class->deallocate(o);
  } else {
    // Pairs with the malloc in CreateObject for classes that have no allocate.
    free(o);
  }
}

}  // namespace

Browser& TheBrowser() {
  static Browser browser = [] {
    // Value initialisation zeroes the counters and leaves every table entry not assigned below
    // null.
    Browser b{};
    b.funcs.size = sizeof(NPNetscapeFuncs);
    b.funcs.version = 27;
    b.funcs.memalloc = MemAlloc;
    b.funcs.memfree = MemFree;
    b.funcs.getstringidentifier = StringIdentifier;
    b.funcs.getintidentifier = IntIdentifier;
    b.funcs.identifierisstring = IdentifierIsString;
    b.funcs.utf8fromidentifier = UTF8FromIdentifier;
    b.funcs.intfromidentifier = IntFromIdentifier;
    b.funcs.createobject = CreateObject;
    b.funcs.retainobject = RetainObject;
    b.funcs.releaseobject = ReleaseObject;
    b.funcs.releasevariantvalue = ReleaseVariant;
    return b;
  }();
  return browser;
}

NPIdentifier StringIdentifier(const char* name) {
  std::lock_guard<std::mutex> lock(g_idMutex);
  auto& slot = g_stringIds[name];
  // Equal names give the same pointer, so identifiers can be compared by address. The map owns the
  // Identifier through a pointer, which keeps that address valid as entries are added.
  if (!slot) slot.reset(new Identifier{true, name, 0});
  return slot.get();
}

NPIdentifier IntIdentifier(int32_t value) {
  std::lock_guard<std::mutex> lock(g_idMutex);
  auto& slot = g_intIds[value];
  if (!slot) slot.reset(new Identifier{false, "", value});
  return slot.get();
}

void ReleaseVariant(NPVariant* v) {
  if (v == nullptr) return;
  if (v->type == NPVariantType_String) {
    MemFree(const_cast<NPUTF8*>(v->value.stringValue.UTF8Characters));
  } else if (v->type == NPVariantType_Object) {
    ReleaseObject(v->value.objectValue);
  }
  // With the type now void, releasing the same variant again does nothing.
  v->type = NPVariantType_Void;
}

std::string DescribeVariant(const NPVariant& v) {
  switch (v.type) {
    case NPVariantType_Void:
      return "undefined";
    case NPVariantType_Null:
      return "null";
    case NPVariantType_Bool:
      return v.value.boolValue ? "true" : "false";
    case NPVariantType_Int32:
      return std::to_string(v.value.intValue) + " (number)";
    case NPVariantType_Double:
      // std::to_string prints six decimals: 1.5 becomes 1.500000 (number).
      return std::to_string(v.value.doubleValue) + " (number)";
    case NPVariantType_String: {
      std::string s = "\"";
      // Goes by the stored length, so the characters need no terminating NUL.
      s.append(v.value.stringValue.UTF8Characters, v.value.stringValue.UTF8Length);
      s += "\" (string)";
      return s;
    }
    case NPVariantType_Object:
      return "[object]";
  }
  return "?";
}

Plugin::Plugin(const std::string& path) {
  // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a later
  // call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    error_ = e != nullptr ? e : "dlopen failed";
    return;
  }
  Initialize = reinterpret_cast<NP_InitializeFunc>(Symbol("NP_Initialize"));
  Shutdown = reinterpret_cast<NP_ShutdownFunc>(Symbol("NP_Shutdown"));
  GetMIMEDescription = reinterpret_cast<NP_GetMIMEDescriptionFunc>(Symbol("NP_GetMIMEDescription"));
  GetValue = reinterpret_cast<NP_GetValueFunc>(Symbol("NP_GetValue"));
  if (!Initialize || !Shutdown || !GetMIMEDescription || !GetValue) {
    error_ = "an NP_ entry point is missing";
    // Makes Loaded() false while Error() keeps the reason. Entry points already found stay
    // non-null, so Loaded() is the test to use.
    Unload();
  }
}

Plugin::~Plugin() { Unload(); }

void* Plugin::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void Plugin::Unload() {
  if (handle_ != nullptr) dlclose(handle_);
  // Clearing the handle lets the destructor follow an explicit Unload without closing twice.
  handle_ = nullptr;
}

Instance::Instance(Plugin& plugin, const char* mimeType) : plugin_(plugin) {
  // Without newp, newResult() stays NPERR_GENERIC_ERROR.
  if (plugin_.funcs.newp != nullptr) {
    newResult_ = plugin_.funcs.newp(const_cast<char*>(mimeType), &npp_, NP_EMBED, 0, nullptr,
                                    nullptr, nullptr);
  }
}

Instance::~Instance() { Destroy(); }

NPObject* Instance::GetScriptableObject() {
  NPObject* object = nullptr;
  if (plugin_.funcs.getvalue == nullptr ||
      plugin_.funcs.getvalue(&npp_, NPPVpluginScriptableNPObject, &object) != NPERR_NO_ERROR) {
    return nullptr;
  }
  return object;
}

bool Instance::Invoke(NPObject* object, const char* name, NPVariant* result) {
  // Set first, so the caller finds a void variant when the call is refused before reaching the
  // plug-in.
  result->type = NPVariantType_Void;
  if (object == nullptr || object->_class == nullptr || object->_class->invoke == nullptr) {
    return false;
  }
  return object->_class->invoke(object, StringIdentifier(name), nullptr, 0, result);
}

bool Instance::GetProperty(NPObject* object, const char* name, NPVariant* result) {
  result->type = NPVariantType_Void;
  NPIdentifier id = StringIdentifier(name);
  if (object == nullptr || object->_class == nullptr || object->_class->hasProperty == nullptr ||
      !object->_class->hasProperty(object, id)) {
    return false;
  }
  return object->_class->getProperty(object, id, result);
}

NPError Instance::Destroy() {
  if (destroyed_ || plugin_.funcs.destroy == nullptr) return NPERR_NO_ERROR;
  // Set before the call, so the destructor after an explicit Destroy does not call the plug-in
  // again; later calls return NPERR_NO_ERROR, whatever the first returned.
  destroyed_ = true;
  return plugin_.funcs.destroy(&npp_, nullptr);
}

}  // namespace nphost
