// The scriptable object a page calls: two methods and the errorNum property.
#include <cstring>

#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"
#include "plugin.h"

char ResultBuffer[RESULT_BUFFER_SIZE];
u32 LastErrorNum = 0;

namespace {

// An identifier's text, freed with the browser's allocator on every path.
class IdentifierText {
 public:
  explicit IdentifierText(NPIdentifier name)
      : text_(g_pBrowserFuncs != nullptr ? g_pBrowserFuncs->utf8fromidentifier(name) : nullptr) {}
  ~IdentifierText() {
    if (text_ != nullptr) g_pBrowserFuncs->memfree(text_);
  }
  IdentifierText(const IdentifierText&) = delete;
  IdentifierText& operator=(const IdentifierText&) = delete;

  // Exact, case-sensitive; a name without text matches nothing.
  bool Is(const char* s) const { return text_ != nullptr && strcmp(text_, s) == 0; }

 private:
  NPUTF8* text_;
};

void SetResultVariant(NPVariant* result, u32 code) {
  LastErrorNum = code;
  if (code != QEN_OK) {
    result->type = NPVariantType_Int32;
    result->value.intValue = static_cast<int32_t>(code);
    return;
  }
  const u32 n = static_cast<u32>(strnlen(ResultBuffer, sizeof(ResultBuffer) - 1));
  char* copy = static_cast<char*>(g_pBrowserFuncs->memalloc(n + 1));
  if (copy == nullptr) {
    // No block to hand over: the page gets undefined rather than a string.
    result->type = NPVariantType_Void;
    return;
  }
  OvStrCopy(copy, n + 1, ResultBuffer);
  result->type = NPVariantType_String;
  result->value.stringValue.UTF8Characters = copy;
  result->value.stringValue.UTF8Length = n;
}

bool ScriptableHasMethod(NPObject*, NPIdentifier name) {
  IdentifierText text(name);
  return text.Is("GetAllMacinfo") || text.Is("GetEVersion");
}

bool ScriptableInvoke(NPObject*, NPIdentifier name, const NPVariant*, uint32_t, NPVariant* result) {
  IdentifierText text(name);
  OvMemSet(ResultBuffer, 0, RESULT_CLEAR_SIZE);
  if (result == nullptr) return false;
  if (text.Is("GetAllMacinfo")) {
    SetResultVariant(result, GetAllMacinfo());
    return true;
  }
  if (text.Is("GetEVersion")) {
    SetResultVariant(result, GetEVersion());
    return true;
  }
  return false;
}

bool ScriptableHasProperty(NPObject*, NPIdentifier name) { return IdentifierText(name).Is("errorNum"); }

bool ScriptableGetProperty(NPObject*, NPIdentifier name, NPVariant* result) {
  if (!IdentifierText(name).Is("errorNum") || result == nullptr) return false;
  result->type = NPVariantType_Int32;
  result->value.intValue = static_cast<int32_t>(LastErrorNum);
  return true;
}

}  // namespace

NPClass ScriptableClass = {
    3,                      // structVersion
    nullptr,                // allocate: the browser makes a plain NPObject
    nullptr,                // deallocate
    nullptr,                // invalidate
    ScriptableHasMethod,
    ScriptableInvoke,
    nullptr,                // invokeDefault
    ScriptableHasProperty,
    ScriptableGetProperty,
    nullptr,                // setProperty
    nullptr,                // removeProperty
    nullptr,                // enumerate
    nullptr,                // construct
};
