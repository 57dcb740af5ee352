// Loading the plug-in starts the library and its log records reach the
// ring; unloading stops it. Runs in a private /dev/shm.
#include <dirent.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/browser.h"
#include "support/test_support.h"

namespace {

const char kMarkerFile[] = "/dev/shm/com.ovteq.ipc/shm.{8A2004A0-F603-4236-A2AB-66-RVProject}";
const char kRingMutexFile[] = "/dev/shm/com.ovteq.ipc/mtx.{OvMutexForShmLog-4b1a}";
const char kRing[] = "/dev/shm/OvShmLog-4b1a";

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

struct Record {
  pid_t pid;
  std::string text;
};

// Takes every record out of the ring with the reader tool, in ring order.
std::vector<Record> Drain() {
  const std::string out = ovtest::RunCommand(ovtest::ChildCommand(OV_LOGREAD_PATH) + " -e");
  std::vector<Record> records;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // date time level pid=N tid=N file:line text
    std::istringstream f(line);
    std::string date, time, level, pid, tid, where;
    f >> date >> time >> level >> pid >> tid >> where;
    std::string text;
    std::getline(f, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    records.push_back({static_cast<pid_t>(atoi(pid.c_str() + 4)), text});
  }
  return records;
}

std::vector<std::string> TextsOf(const std::vector<Record>& records, pid_t pid) {
  std::vector<std::string> texts;
  for (const auto& r : records) {
    if (r.pid == pid) texts.push_back(r.text);
  }
  return texts;
}

std::vector<std::string> IpcFiles() {
  std::vector<std::string> names;
  if (DIR* d = opendir("/dev/shm/com.ovteq.ipc")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

TEST(LoadHooks, RecordsFromLoadToUnload) {
  OV_REQUIRE_ISOLATION();
  {
    nphost::Plugin plugin(OV_PLUGIN_PATH);
    ASSERT_TRUE(plugin.Loaded()) << plugin.Error();
    EXPECT_TRUE(Exists(kMarkerFile));
    EXPECT_TRUE(Exists(kRingMutexFile));
    EXPECT_TRUE(Exists(kRing));
    plugin.GetMIMEDescription();
    EXPECT_EQ(plugin.Initialize(&nphost::TheBrowser().funcs, &plugin.funcs), NPERR_NO_ERROR);
    EXPECT_EQ(plugin.Shutdown(), NPERR_NO_ERROR);
  }
  EXPECT_FALSE(Exists(kMarkerFile));
  EXPECT_TRUE(Exists(kRing));  // the ring stays for its reader
  EXPECT_EQ(IpcFiles(), std::vector<std::string>{});

  const std::vector<std::string> texts = TextsOf(Drain(), getpid());
  ASSERT_GE(texts.size(), 5u);
  EXPECT_EQ(texts.front(), "+++++SO_Load");
  EXPECT_EQ(texts.back(), "+++++SO_Unload");
  const std::vector<std::string> calls(texts.begin() + 1, texts.end() - 1);
  EXPECT_EQ(calls.front(), "+++++NP_GetMIMEDescription");
  EXPECT_EQ(calls.back(), "+++++NP_Shutdown");
  EXPECT_EQ(calls[2], "-----NP_Initialize");
  EXPECT_EQ(calls[1].rfind("+++++NP_Initialize(browserFuncs=", 0), 0u) << calls[1];
}

TEST(LoadHooks, ForkedChildDoesNotStopTheParent) {
  OV_REQUIRE_ISOLATION();
  nphost::Plugin plugin(OV_PLUGIN_PATH);
  ASSERT_TRUE(plugin.Loaded());
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) exit(0);  // runs the unload hook in the child
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Exists(kMarkerFile));
  plugin.GetMIMEDescription();  // the parent still logs
  plugin.Unload();
  EXPECT_FALSE(Exists(kMarkerFile));
  const std::vector<Record> records = Drain();
  EXPECT_EQ(TextsOf(records, pid), std::vector<std::string>{"+++++SO_Unload"});
  const std::vector<std::string> parent = TextsOf(records, getpid());
  ASSERT_EQ(parent.size(), 3u);
  EXPECT_EQ(parent[1], "+++++NP_GetMIMEDescription");
}

TEST(LoadHooks, ManyLoadsLeaveNothingBehind) {
  OV_REQUIRE_ISOLATION();
  for (int i = 0; i < 1000; ++i) {
    nphost::Plugin plugin(OV_PLUGIN_PATH);
    ASSERT_TRUE(plugin.Loaded()) << i;
  }
  EXPECT_EQ(IpcFiles(), std::vector<std::string>{});
  EXPECT_FALSE(Exists(kMarkerFile));
  // No registry segment is left, of this process or of the reader tool.
  std::vector<std::string> left;
  if (DIR* d = opendir("/dev/shm")) {
    while (dirent* e = readdir(d)) {
      if (strncmp(e->d_name, "ov.", 3) == 0) left.push_back(e->d_name);
    }
    closedir(d);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
  // libcrypto outlives the unloaded copies and must still have a generator.
  unsigned char bytes[32] = {};
  EXPECT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
}

}  // namespace
