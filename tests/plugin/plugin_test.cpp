// Drives the built plug-in through its four exports, as a browser does.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "host/browser.h"
#include "support/test_support.h"

namespace {

const char kMime[] = "application/x-qen-mac_api";

class PluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plugin_ = new nphost::Plugin(OV_PLUGIN_PATH);
    ASSERT_TRUE(plugin_->Loaded()) << plugin_->Error();
    ASSERT_EQ(plugin_->Initialize(&nphost::TheBrowser().funcs, &plugin_->funcs), NPERR_NO_ERROR);
  }
  static void TearDownTestSuite() {
    plugin_->Shutdown();
    delete plugin_;
    plugin_ = nullptr;
  }
  void SetUp() override {
    instance_ = new nphost::Instance(*plugin_, kMime);
    object_ = instance_->GetScriptableObject();
    ASSERT_NE(object_, nullptr);
    allocations_ = nphost::TheBrowser().allocations;
  }
  void TearDown() override {
    nphost::TheBrowser().funcs.releaseobject(object_);
    delete instance_;
    EXPECT_EQ(nphost::TheBrowser().objects, 0);
  }

  // Calls a method; returns the variant as the page sees it and frees it.
  std::string Call(const char* method, bool* ok = nullptr) {
    NPVariant v;
    const bool r = instance_->Invoke(object_, method, &v);
    if (ok) *ok = r;
    std::string s = r ? nphost::DescribeVariant(v) : "false";
    nphost::ReleaseVariant(&v);
    EXPECT_EQ(nphost::TheBrowser().allocations, allocations_) << "identifier text or result leaked";
    return s;
  }
  int32_t ErrorNum() {
    NPVariant v;
    EXPECT_TRUE(instance_->GetProperty(object_, "errorNum", &v));
    EXPECT_EQ(v.type, NPVariantType_Int32);
    return v.value.intValue;
  }

  static nphost::Plugin* plugin_;
  nphost::Instance* instance_ = nullptr;
  NPObject* object_ = nullptr;
  long allocations_ = 0;
};
nphost::Plugin* PluginTest::plugin_ = nullptr;

TEST(PluginExports, ExactlyTheFourEntryPoints) {
  const std::string out = ovtest::RunCommand(std::string("nm -D --defined-only ") + OV_PLUGIN_PATH);
  std::set<std::string> names;
  std::istringstream in(out);
  std::string addr, type, name;
  while (in >> addr >> type >> name) {
    if (type != "w" && type != "W" && type != "V" && type != "v") names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"NP_GetMIMEDescription", "NP_GetValue", "NP_Initialize",
                                          "NP_Shutdown"}));
}

TEST_F(PluginTest, GlobalQueries) {
  EXPECT_STREQ(plugin_->GetMIMEDescription(), "application/x-qen-mac_api:*:Basic plugin");
  for (int variable : {1, 2}) {
    const char* text = nullptr;
    EXPECT_EQ(plugin_->GetValue(nullptr, variable, &text), NPERR_NO_ERROR);
    EXPECT_STREQ(text, "qen_npapi");
  }
  void* untouched = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(plugin_->GetValue(nullptr, 3, &untouched), NPERR_NO_ERROR);
  EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(plugin_->Shutdown(), NPERR_NO_ERROR);
}

TEST_F(PluginTest, InitializeFillsTheTable) {
  NPPluginFuncs funcs;
  memset(&funcs, 0, sizeof funcs);
  funcs.javaClass = reinterpret_cast<void*>(0x77);
  EXPECT_EQ(plugin_->Initialize(&nphost::TheBrowser().funcs, &funcs), NPERR_NO_ERROR);
  EXPECT_EQ(funcs.size, 120);
  EXPECT_EQ(funcs.version, 22);
  EXPECT_EQ(funcs.javaClass, reinterpret_cast<void*>(0x77));
  EXPECT_TRUE(funcs.newp && funcs.destroy && funcs.setwindow && funcs.newstream &&
              funcs.destroystream && funcs.asfile && funcs.writeready && funcs.write &&
              funcs.print && funcs.event && funcs.urlnotify && funcs.getvalue && funcs.setvalue);
  EXPECT_EQ(plugin_->Initialize(nullptr, &funcs), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(plugin_->Initialize(&nphost::TheBrowser().funcs, nullptr),
            NPERR_INVALID_FUNCTABLE_ERROR);
}

TEST_F(PluginTest, InstanceCallbacks) {
  const NPPluginFuncs& f = plugin_->funcs;
  NPP_t fresh{};
  NPObject* o = reinterpret_cast<NPObject*>(0x1);
  EXPECT_EQ(f.getvalue(&fresh, NPPVpluginScriptableNPObject, &o), NPERR_NO_ERROR);
  EXPECT_EQ(o, nullptr);  // no object before NPP_New

  const uint32_t refs = object_->referenceCount;
  NPObject* again = instance_->GetScriptableObject();
  EXPECT_EQ(again, object_);
  EXPECT_EQ(object_->referenceCount, refs + 1);
  nphost::TheBrowser().funcs.releaseobject(again);

  // A second NPP_New keeps the existing object.
  EXPECT_EQ(f.newp(const_cast<char*>(kMime), instance_->npp(), NP_EMBED, 0, nullptr, nullptr,
                   nullptr),
            NPERR_NO_ERROR);
  EXPECT_EQ(instance_->npp()->pdata, object_);

  NPBool xembed = 0;
  EXPECT_EQ(f.getvalue(instance_->npp(), NPPVpluginNeedsXEmbed, &xembed), NPERR_NO_ERROR);
  EXPECT_EQ(xembed, 1);
  void* value = nullptr;
  EXPECT_EQ(f.getvalue(instance_->npp(), 1, &value), NPERR_GENERIC_ERROR);
  EXPECT_EQ(f.setvalue(instance_->npp(), 1, nullptr), NPERR_GENERIC_ERROR);
  uint16_t stype = 0;
  EXPECT_EQ(f.newstream(instance_->npp(), nullptr, nullptr, 0, &stype), NPERR_NO_ERROR);
  EXPECT_EQ(stype, NP_ASFILEONLY);
  EXPECT_EQ(f.setwindow(instance_->npp(), nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(f.destroystream(instance_->npp(), nullptr, 0), NPERR_NO_ERROR);
  EXPECT_EQ(f.writeready(instance_->npp(), nullptr), 0);
  EXPECT_EQ(f.write(instance_->npp(), nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(f.event(instance_->npp(), nullptr), 0);
  f.asfile(instance_->npp(), nullptr, nullptr);
  f.print(instance_->npp(), nullptr);
  f.urlnotify(instance_->npp(), nullptr, 0, nullptr);
}

TEST_F(PluginTest, DestroyReleasesTheInstanceReference) {
  const uint32_t refs = object_->referenceCount;  // the instance's own and ours
  EXPECT_EQ(instance_->Destroy(), NPERR_NO_ERROR);
  EXPECT_EQ(instance_->npp()->pdata, nullptr);
  EXPECT_EQ(object_->referenceCount, refs - 1);
}

TEST_F(PluginTest, NamesAreExact) {
  NPClass* c = object_->_class;
  struct Case {
    const char* name;
    bool method, property;
  } cases[] = {
      {"GetAllMacinfo", true, false}, {"GetEVersion", true, false},
      {"getallmacinfo", false, false}, {"GETEVERSION", false, false},
      {"GetEVersion ", false, false},  {"errorNum", false, true},
      {"ErrorNum", false, false},      {"", false, false},
  };
  for (const auto& k : cases) {
    NPIdentifier id = nphost::StringIdentifier(k.name);
    EXPECT_EQ(c->hasMethod(object_, id), k.method) << k.name;
    EXPECT_EQ(c->hasProperty(object_, id), k.property) << k.name;
  }
  NPIdentifier number = nphost::IntIdentifier(7);
  EXPECT_FALSE(c->hasMethod(object_, number));
  EXPECT_FALSE(c->hasProperty(object_, number));
  NPVariant v;
  v.type = NPVariantType_Null;
  EXPECT_FALSE(c->invoke(object_, number, nullptr, 0, &v));
  EXPECT_FALSE(c->getProperty(object_, nphost::StringIdentifier("GetEVersion"), &v));
  EXPECT_EQ(v.type, NPVariantType_Null);
  EXPECT_EQ(nphost::TheBrowser().allocations, allocations_);
  // An unknown method fails in the page and leaves errorNum alone.
  const int32_t before = ErrorNum();
  bool ok = true;
  EXPECT_EQ(Call("getevversion", &ok), "false");
  EXPECT_FALSE(ok);
  EXPECT_EQ(ErrorNum(), before);
  EXPECT_EQ(c->setProperty, nullptr);
  EXPECT_EQ(c->removeProperty, nullptr);
  EXPECT_EQ(c->invokeDefault, nullptr);
  EXPECT_EQ(c->structVersion, 3u);
}

// Expected text from the kernel's own list: "link/ether" entries, except
// the exact name "lo", in index order.
std::string ExpectedMacText() {
  const std::string out = ovtest::RunCommand("ip -o link 2>/dev/null");
  std::istringstream in(out);
  std::string line, text;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string index, name;
    f >> index >> name;
    name = name.substr(0, name.find_first_of(":@"));
    const size_t at = line.find("link/ether ");
    if (at == std::string::npos || name == "lo") continue;
    std::string mac = line.substr(at + 11, 17);
    for (char& ch : mac) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    if (!text.empty()) text += '#';
    text += mac;
  }
  return text;
}

TEST_F(PluginTest, MacAddressesOfThisMachine) {
  EXPECT_EQ(Call("GetAllMacinfo"), "\"" + ExpectedMacText() + "\" (string)");
  EXPECT_EQ(ErrorNum(), 0);
}

// Runs body in a forked child inside a fresh network namespace; the
// child's exit status 0 means the body's checks held.
template <typename F>
void InNetworkNamespace(F body) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespaces here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PluginTest, InterfaceSelection) {
  InNetworkNamespace([this] {
    // Only "lo": the empty text, code 0.
    if (Call("GetAllMacinfo") != "\"\" (string)" || ErrorNum() != 0) return false;
    // Names that only resemble "lo" are listed, down or not; a tunnel
    // without a 6-byte address is not.
    const int rc = system(
        "ip link add lo0 type veth peer name LO && "
        "ip link set lo0 address 02:00:00:00:00:0a && ip link set LO address 0a:bb:cc:dd:ee:ff && "
        "ip tuntap add tun7 mode tun && ip tuntap add tap7 mode tap && "
        "ip link set tap7 address 12:34:56:78:9a:bc && ip link set lo up");
    if (rc != 0) return true;  // the kernel lacks these link types: nothing to compare
    const std::string expected = ExpectedMacText();
    if (expected.size() != 3 * 18 - 1) return false;
    return Call("GetAllMacinfo") == "\"" + expected + "\" (string)" && ErrorNum() == 0;
  });
}

class FakeDpkg {
 public:
  FakeDpkg() {
    char tmpl[] = "/tmp/ovtest-dpkg-XXXXXX";
    dir_ = mkdtemp(tmpl);
    oldPath_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
  }
  ~FakeDpkg() {
    setenv("PATH", oldPath_.c_str(), 1);
    ovtest::RunCommand("rm -rf " + dir_);
  }
  // The stand-in prints these bytes and records its arguments.
  void Prints(const std::string& output) {
    std::ofstream(dir_ + "/out", std::ios::binary) << output;
    std::ofstream(dir_ + "/dpkg") << "#!/bin/sh\necho \"$@\" > " << dir_ << "/args\ncat " << dir_
                                  << "/out\necho noise >&2\n";
    chmod((dir_ + "/dpkg").c_str(), 0755);
  }
  std::string Args() {
    std::ifstream f(dir_ + "/args");
    std::string s;
    std::getline(f, s);
    return s;
  }

 private:
  std::string dir_, oldPath_;
};

TEST_F(PluginTest, VersionFromThePackageQuery) {
  struct Case {
    const char* output;
    const char* seen;
  } cases[] = {
      {"Package: qen.detector\nStatus: install ok installed\nVersion: 6.4.0.11\nDepends: x\n",
       "\"6.4.0.11\" (string)"},
      {"Version:\t  \t 2.0-1\n", "\"2.0-1\" (string)"},
      {"Version:3.0\n", "\"3.0\" (string)"},
      {"Version: 4.0\r\n", "\"4.0\r\" (string)"},
      {"Version: 7.0", "\"7.0\" (string)"},
      {"Version: \n", "\"\" (string)"},
      {"Package: qen.detector\n", "1021 (number)"},
      {" Version: 5.0\n", "1021 (number)"},
      {"version: 5.0\n", "1021 (number)"},
      {"", "1021 (number)"},
  };
  FakeDpkg dpkg;
  for (const auto& c : cases) {
    dpkg.Prints(c.output);
    EXPECT_EQ(Call("GetEVersion"), c.seen) << c.output;
    EXPECT_EQ(ErrorNum(), c.seen[0] == '"' ? 0 : 1021);
  }
  EXPECT_EQ(dpkg.Args(), "-s qen.detector");
  // A failed call followed by a successful one: errorNum reads 0.
  dpkg.Prints("");
  EXPECT_EQ(Call("GetEVersion"), "1021 (number)");
  EXPECT_EQ(Call("GetAllMacinfo").back(), ')');
  EXPECT_EQ(ErrorNum(), 0);
}

TEST_F(PluginTest, ShorterTextAfterALongerOne) {
  FakeDpkg dpkg;
  const std::string long_version(250, '9');
  dpkg.Prints("Version: " + long_version + "\n");
  EXPECT_EQ(Call("GetEVersion"), "\"" + long_version + "\" (string)");
  dpkg.Prints("Version: 1\n");
  EXPECT_EQ(Call("GetEVersion"), "\"1\" (string)");
}

TEST_F(PluginTest, CommandThatCannotStart) {
  // With no descriptor left the pipe to the shell cannot be made.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit lim{32, 32};
    setrlimit(RLIMIT_NOFILE, &lim);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    const bool ok = Call("GetEVersion") == "8888 (number)" && ErrorNum() == 8888;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PluginTest, NoMemoryForTheResultCopy) {
  nphost::TheBrowser().failAllocations = true;
  NPVariant v;
  EXPECT_TRUE(instance_->Invoke(object_, "GetAllMacinfo", &v));
  nphost::TheBrowser().failAllocations = false;
  EXPECT_EQ(v.type, NPVariantType_Void);
  EXPECT_EQ(ErrorNum(), 0);
  EXPECT_EQ(nphost::TheBrowser().allocations, allocations_);
}

}  // namespace
