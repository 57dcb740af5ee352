// nphost: does what a browser does with the plug-in and prints what a web
// page would see. Usage: nphost [path/to/libqen_npapi.so]
#include <cstdio>
#include <cstring>
#include <string>

#include "host/browser.h"

namespace {

const char kMimeType[] = "application/x-qen-mac_api";

void PrintCall(nphost::Instance& instance, NPObject* object, const char* method) {
  NPVariant result;
  const bool ok = instance.Invoke(object, method, &result);
  NPVariant errorNum;
  instance.GetProperty(object, "errorNum", &errorNum);
  if (ok) {
    printf("  %-16s -> %s\n", (std::string(method) + "()").c_str(),
           nphost::DescribeVariant(result).c_str());
  } else {
    printf("  %-16s -> the call fails in the page\n", (std::string(method) + "()").c_str());
  }
  printf("  %-16s    errorNum = %s\n", "", nphost::DescribeVariant(errorNum).c_str());
  nphost::ReleaseVariant(&result);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "./libqen_npapi.so";
  nphost::Browser& browser = nphost::TheBrowser();
  int failures = 0;

  printf("Loading %s\n", path.c_str());
  nphost::Plugin plugin(path);
  if (!plugin.Loaded()) {
    fprintf(stderr, "cannot load the plug-in: %s\n", plugin.Error().c_str());
    return 1;
  }
  printf("MIME description: %s\n", plugin.GetMIMEDescription());
  const char* name = nullptr;
  const char* description = nullptr;
  plugin.GetValue(nullptr, NPPVpluginNameString, &name);
  plugin.GetValue(nullptr, NPPVpluginDescriptionString, &description);
  printf("Name: %s   Description: %s\n", name ? name : "(none)", description ? description : "(none)");

  plugin.funcs.size = sizeof(plugin.funcs);
  const NPError init = plugin.Initialize(&browser.funcs, &plugin.funcs);
  printf("NP_Initialize: %d (plug-in table size %u, version %u)\n", init, plugin.funcs.size,
         plugin.funcs.version);
  if (init != NPERR_NO_ERROR) return 1;

  {
    nphost::Instance instance(plugin, kMimeType);
    printf("NPP_New(%s): %d\n", kMimeType, instance.newResult());
    NPObject* object = instance.GetScriptableObject();
    if (object == nullptr) {
      fprintf(stderr, "the plug-in gave no scriptable object\n");
      return 1;
    }
    printf("\nWhat the page gets:\n");
    PrintCall(instance, object, "GetAllMacinfo");
    PrintCall(instance, object, "GetEVersion");
    printf("\n");
    browser.funcs.releaseobject(object);
    printf("NPP_Destroy: %d\n", instance.Destroy());
  }
  printf("NP_Shutdown: %d\n", plugin.Shutdown());
  plugin.Unload();
  printf("Unloaded. Browser memory still held: %ld blocks, %ld objects\n", browser.allocations,
         browser.objects);
  if (browser.allocations != 0 || browser.objects != 0) ++failures;
  return failures == 0 ? 0 : 1;
}
