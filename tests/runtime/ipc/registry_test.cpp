// The per-process registry segment: shared by every copy of the library in
// the process, private to it, and replaced when left by a dead process.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "ipc_test_util.h"
#include "runtime/ipc/registry.h"

namespace {

using ovtest::Code;
using ovtest::Exists;
using ovtest::IpcChild;

// The segment of process pid, which runs the program at exe.
std::string SegmentFile(pid_t pid, const char* exe) {
  char name[64];
  snprintf(name, sizeof(name), "/dev/shm/ov.%08x.%d", IpcNameHash(0, exe), static_cast<int>(pid));
  return name;
}

std::string OwnSegmentFile() {
  char link[OV_IPC_PATH_CCH] = {};
  if (readlink("/proc/self/exe", link, sizeof(link) - 1) <= 0) link[0] = 0;
  return SegmentFile(getpid(), link);
}

// The helper's program by its real path: under an emulator the child's
// /proc/PID/exe names the emulator, though the child sees its own program.
std::string ChildSegmentFile(pid_t pid) {
  char real[PATH_MAX] = {};
  if (realpath(ovtest::HelperPath("ipc_helper").c_str(), real) == nullptr) real[0] = 0;
  return SegmentFile(pid, real);
}

bool ReadSegment(const std::string& file, RegistrySegment* seg) {
  const std::string bytes = ovtest::ReadAll(file);
  if (bytes.size() != sizeof(*seg)) return false;
  memcpy(seg, bytes.data(), sizeof(*seg));
  return true;
}

void WriteSegment(const std::string& file, const RegistrySegment& seg, size_t size) {
  std::string bytes(size, '\0');
  memcpy(bytes.data(), &seg, std::min(size, sizeof(seg)));
  ovtest::WriteAll(file, bytes);
  chmod(file.c_str(), 0600);
}

// The module's copy of the library, reached through its exports.
struct Copy {
  Copy() {
    handle = dlopen(ovtest::HelperPath("ipccopy_module.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    Registry = reinterpret_cast<void* (*)(u8)>(dlsym(handle, "CopyRegistry"));
    Init = reinterpret_cast<u32 (*)()>(dlsym(handle, "CopyInit"));
    Uninit = reinterpret_cast<u32 (*)()>(dlsym(handle, "CopyUninit"));
    MutexCreate = reinterpret_cast<u32 (*)(const char*, u32*, MutexHandle**)>(
        dlsym(handle, "CopyMutexCreate"));
    MutexLock = reinterpret_cast<u32 (*)(MutexHandle*, u32)>(dlsym(handle, "CopyMutexLock"));
    MutexUnlock = reinterpret_cast<u32 (*)(MutexHandle*)>(dlsym(handle, "CopyMutexUnlock"));
    MutexClose = reinterpret_cast<u32 (*)(MutexHandle*)>(dlsym(handle, "CopyMutexClose"));
  }
  ~Copy() {
    if (handle != nullptr) dlclose(handle);
  }
  void* handle = nullptr;
  void* (*Registry)(u8) = nullptr;
  u32 (*Init)() = nullptr;
  u32 (*Uninit)() = nullptr;
  u32 (*MutexCreate)(const char*, u32*, MutexHandle**) = nullptr;
  u32 (*MutexLock)(MutexHandle*, u32) = nullptr;
  u32 (*MutexUnlock)(MutexHandle*) = nullptr;
  u32 (*MutexClose)(MutexHandle*) = nullptr;
};

TEST(RegistrySegment, NamedForTheProcessAndPrivateToIt) {
  OV_REQUIRE_ISOLATION();
  ASSERT_EQ(FileRefInit(), OV_OK);
  const std::string file = OwnSegmentFile();
  char name[64];
  ASSERT_NE(RegistrySegmentName(name, sizeof(name)), nullptr);
  EXPECT_EQ("/dev/shm" + std::string(name), file);
  EXPECT_EQ(RegistrySegmentName(name, static_cast<u32>(strlen(name))), nullptr);

  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  RegistrySegment seg;
  ASSERT_TRUE(ReadSegment(file, &seg));
  EXPECT_EQ(seg.u4Magic, OV_REGISTRY_MAGIC);
  EXPECT_EQ(seg.u4State, OV_REGISTRY_LIVE);
  EXPECT_EQ(seg.u4AttachCount, 1u);
  EXPECT_EQ(seg.u4Spin, 0u);
  EXPECT_EQ(seg.u8Registry, reinterpret_cast<uintptr_t>(FileRefRegistryGet(0)));
  EXPECT_EQ(seg.u4CreatorPid, static_cast<u32>(getpid()));
}

TEST(RegistrySegment, TwoCopiesShareOneRegistryAndOneDescriptor) {
  OV_REQUIRE_ISOLATION();
  ASSERT_EQ(FileRefInit(), OV_OK);
  Copy copy;
  ASSERT_NE(copy.handle, nullptr) << dlerror();
  const std::string file = OwnSegmentFile();
  EXPECT_EQ(copy.Init(), OV_OK);
  FileRefRegistry* ours = FileRefRegistryGet(0);
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(copy.Registry(0), ours);
  RegistrySegment seg;
  ASSERT_TRUE(ReadSegment(file, &seg));
  EXPECT_EQ(seg.u4AttachCount, 2u);

  char path[OV_IPC_PATH_CCH];
  ASSERT_NE(BuildIpcPath("r.shared", OV_IPC_FILE_MUTEX, path, sizeof(path)), nullptr);
  MutexHandle *a = nullptr, *b = nullptr;
  u32 created = 0;
  ASSERT_EQ(OvMutexCreate("r.shared", &created, &a), OV_OK);
  EXPECT_EQ(created, 1u);
  ASSERT_EQ(copy.MutexCreate("r.shared", &created, &b), OV_OK);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(ovtest::FdsOn(path), 1);
  // Both copies' handles order this process's threads on one record.
  ASSERT_EQ(copy.MutexLock(b, 0), OV_OK);
  std::thread([&] { EXPECT_EQ(OvMutexLock(a, 20), OV_E_TIMEOUT); }).join();
  EXPECT_EQ(copy.MutexUnlock(b), OV_OK);
  EXPECT_EQ(copy.MutexClose(b), OV_OK);
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(OvMutexClose(a), OV_OK);
  EXPECT_FALSE(Exists(path));

  // The copy that made the registry stops first; the other keeps it.
  EXPECT_EQ(FileRefUninit(), OV_OK);
  EXPECT_EQ(FileRefRegistryGet(0), nullptr);
  EXPECT_EQ(copy.Registry(0), ours);
  ASSERT_TRUE(ReadSegment(file, &seg));
  EXPECT_EQ(seg.u4AttachCount, 1u);
  ASSERT_EQ(copy.MutexCreate("r.shared", &created, &b), OV_OK);
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(copy.MutexClose(b), OV_OK);
  EXPECT_EQ(copy.Uninit(), OV_OK);  // the last copy frees it and the segment
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(copy.Registry(0), nullptr);

  // Started again: a fresh segment, found by the other copy.
  ASSERT_EQ(FileRefInit(), OV_OK);
  EXPECT_TRUE(Exists(file));
  EXPECT_EQ(copy.Init(), OV_OK);
  EXPECT_EQ(copy.Registry(0), FileRefRegistryGet(0));
  EXPECT_EQ(copy.Uninit(), OV_OK);
  EXPECT_TRUE(Exists(file));
}

TEST(RegistrySegment, ForkedChildDetachCountsNothing) {
  OV_REQUIRE_ISOLATION();
  ASSERT_EQ(FileRefInit(), OV_OK);
  const std::string file = OwnSegmentFile();
  RegistrySegment before, after;
  ASSERT_TRUE(ReadSegment(file, &before));
  const pid_t pid = fork();
  if (pid == 0) _exit(FileRefUninit() == OV_OK ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(ReadSegment(file, &after));
  EXPECT_EQ(after.u4AttachCount, before.u4AttachCount);
  EXPECT_EQ(after.u4State, OV_REGISTRY_LIVE);
  EXPECT_EQ(after.u8Registry, before.u8Registry);
  EXPECT_NE(FileRefRegistryGet(0), nullptr);
}

TEST(RegistrySegment, AfterUninitNothingIsMadeWithoutCreate) {
  OV_REQUIRE_ISOLATION();
  ASSERT_EQ(FileRefInit(), OV_OK);
  ASSERT_EQ(FileRefUninit(), OV_OK);
  EXPECT_EQ(FileRefRegistryGet(0), nullptr);
  MutexHandle* h = nullptr;
  u32 created = 0;
  EXPECT_EQ(OvMutexCreate("r.none", &created, &h), OV_E_CREATE);
  EXPECT_EQ(FileRefUninit(), OV_OK);
  ASSERT_EQ(FileRefInit(), OV_OK);
  EXPECT_NE(FileRefRegistryGet(0), nullptr);
  ASSERT_EQ(OvMutexCreate("r.none", &created, &h), OV_OK);
  EXPECT_EQ(OvMutexClose(h), OV_OK);
}

// A segment found under a new process's name before it made one: left by
// a dead process with the same id, or planted.
TEST(RegistrySegment, LeftoverOrForeignSegmentIsReplaced) {
  OV_REQUIRE_ISOLATION();
  RegistrySegment dead = {};
  dead.u4Magic = OV_REGISTRY_MAGIC;
  dead.u4State = OV_REGISTRY_LIVE;
  dead.u4AttachCount = 3;
  dead.u8Registry = 0x123456789ull;  // an address in a process that is gone
  const struct {
    const char* what;
    u32 spin;
    size_t size;
    uid_t owner;
  } cases[] = {
      {"live leftover", 0, sizeof(RegistrySegment), 0},
      {"leftover with its spin word taken", 1, sizeof(RegistrySegment), 0},
      {"wrong size", 0, 64, 0},
      {"another account's", 0, sizeof(RegistrySegment), 65534},
  };
  for (const auto& c : cases) {
    if (c.owner != 0 && geteuid() != 0) continue;
    IpcChild child;
    const std::string pid = child.Call("pid");  // the helper has been exec'd
    ASSERT_EQ(pid, std::to_string(child.Pid()));
    const std::string file = ChildSegmentFile(child.Pid());
    RegistrySegment seg = dead;
    seg.u4Spin = c.spin;
    seg.u4CreatorPid = static_cast<u32>(child.Pid());
    WriteSegment(file, seg, c.size);
    if (c.owner != 0) {
      ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
    }

    EXPECT_EQ(child.Call("mcreate 0 r.left"), Code(OV_OK) + " 1") << c.what;
    RegistrySegment now;
    ASSERT_TRUE(ReadSegment(file, &now)) << c.what;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid()) << c.what;
    EXPECT_EQ(now.u4Magic, OV_REGISTRY_MAGIC) << c.what;
    EXPECT_EQ(now.u4AttachCount, 1u) << c.what;
    EXPECT_EQ(now.u4Spin, 0u) << c.what;
    EXPECT_NE(now.u8Registry, dead.u8Registry) << c.what;
    EXPECT_EQ(child.Call("mclose 0"), Code(OV_OK)) << c.what;
    EXPECT_EQ(child.Exit(), 0) << c.what;
    unlink(file.c_str());
  }
}

TEST(RegistrySegment, UnsizedSegmentIsWaitedForWithinABound) {
  OV_REQUIRE_ISOLATION();
  {
    // Sized by its "creator" while the helper waits: used.
    IpcChild child;
    ASSERT_EQ(child.Call("pid"), std::to_string(child.Pid()));
    const std::string file = ChildSegmentFile(child.Pid());
    WriteSegment(file, {}, 0);
    child.Send("mcreate 0 r.wait");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(truncate(file.c_str(), sizeof(RegistrySegment)), 0);
    EXPECT_EQ(child.Reply(), Code(OV_OK) + " 1");
    RegistrySegment now;
    ASSERT_TRUE(ReadSegment(file, &now));
    EXPECT_EQ(now.u4CreatorPid, static_cast<u32>(child.Pid()));
    EXPECT_EQ(child.Exit(), 0);
    unlink(file.c_str());
  }
  {
    // Never sized: the helper gives up instead of waiting for ever.
    IpcChild child;
    ASSERT_EQ(child.Call("pid"), std::to_string(child.Pid()));
    const std::string file = ChildSegmentFile(child.Pid());
    WriteSegment(file, {}, 0);
    const auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(child.Call("mcreate 0 r.never"), Code(OV_E_CREATE) + " 0");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t)
                        .count();
    EXPECT_GE(ms, 500);
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(child.Exit(), 0);
    unlink(file.c_str());
  }
}

// What a process of our own account sees from outside: "held" while some
// copy of the library has the segment attached.
std::string Probe(IpcChild& probe, const std::string& file) { return probe.Call("probe " + file); }

// A process id that no process here can have (above the kernel's limit), as
// a process of another pid namespace sharing this /dev/shm may show.
constexpr int kForeignPid = 4194304;

TEST(RegistrySegment, KilledProcessLeavesItsSegmentForTheNextStartToRemove) {
  OV_REQUIRE_ISOLATION();
  IpcChild killed;
  ASSERT_EQ(killed.Call("start"), Code(OV_OK));  // answered once it has started
  const std::string leftover = ChildSegmentFile(killed.Pid());
  ASSERT_TRUE(Exists(leftover));

  // Two live children: one under its own name, one whose name carries a
  // process id that is dead here.
  IpcChild waiting, elsewhere;
  ASSERT_EQ(waiting.Call("start"), Code(OV_OK));
  ASSERT_EQ(elsewhere.Call("start"), Code(OV_OK));
  const std::string live = ChildSegmentFile(waiting.Pid());
  const std::string moved = ChildSegmentFile(kForeignPid);
  ASSERT_EQ(rename(ChildSegmentFile(elsewhere.Pid()).c_str(), moved.c_str()), 0);
  RegistrySegment before, after;
  ASSERT_TRUE(ReadSegment(live, &before));

  killed.Kill();
  EXPECT_TRUE(Exists(leftover));  // nothing removes it at the kill
  IpcChild probe;
  EXPECT_EQ(Probe(probe, leftover), "free");
  EXPECT_EQ(Probe(probe, live), "held");
  EXPECT_EQ(Probe(probe, moved), "held");

  IpcChild next;
  ASSERT_EQ(next.Call("start"), Code(OV_OK));
  EXPECT_FALSE(Exists(leftover));
  EXPECT_TRUE(Exists(ChildSegmentFile(next.Pid())));
  EXPECT_TRUE(Exists(moved));
  ASSERT_TRUE(ReadSegment(live, &after));
  EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
  // Its registry still serves the waiting child.
  EXPECT_EQ(waiting.Call("mcreate 0 r.alive"), Code(OV_OK) + " 1");
  EXPECT_EQ(waiting.Call("mclose 0"), Code(OV_OK));

  ASSERT_EQ(rename(moved.c_str(), ChildSegmentFile(elsewhere.Pid()).c_str()), 0);
  for (IpcChild* c : {&next, &waiting, &elsewhere}) {
    EXPECT_EQ(c->Call("stop"), Code(OV_OK));
    EXPECT_FALSE(Exists(ChildSegmentFile(c->Pid())));
    EXPECT_EQ(c->Exit(), 0);
  }
}

// A live process of another pid namespace with our process id has the same
// segment name: its registry is neither used nor replaced.
TEST(RegistrySegment, LiveSegmentUnderTheSameNameIsLeftWhole) {
  OV_REQUIRE_ISOLATION();
  IpcChild child;
  ASSERT_EQ(child.Call("pid"), std::to_string(child.Pid()));
  const std::string file = ChildSegmentFile(child.Pid());
  RegistrySegment twin = {};
  twin.u4Magic = OV_REGISTRY_MAGIC;
  twin.u4State = OV_REGISTRY_LIVE;
  twin.u4AttachCount = 1;
  twin.u8Registry = 0x123456789ull;
  twin.u4CreatorPid = static_cast<u32>(child.Pid());
  WriteSegment(file, twin, sizeof(twin));
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock = {};
  lock.l_type = F_RDLCK;  // as the twin's attached copy holds it
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);

  EXPECT_EQ(child.Call("init"), Code(OV_E_NOT_INITIALISED));
  RegistrySegment now;
  ASSERT_TRUE(ReadSegment(file, &now));
  EXPECT_EQ(memcmp(&now, &twin, sizeof(now)), 0);

  close(fd);  // the twin is gone: its leftover is replaced
  EXPECT_EQ(child.Call("init"), Code(OV_OK));
  ASSERT_TRUE(ReadSegment(file, &now));
  EXPECT_NE(now.u8Registry, twin.u8Registry);
  EXPECT_EQ(now.u4AttachCount, 1u);
  EXPECT_EQ(child.Call("uninit"), Code(OV_OK));
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(child.Exit(), 0);
}

// The lock follows the registry, not the copy that made it: another copy's
// open and close of the segment drop nothing.
TEST(RegistrySegment, HeldWhileAnyCopyIsAttached) {
  OV_REQUIRE_ISOLATION();
  ASSERT_EQ(FileRefInit(), OV_OK);
  Copy copy;
  ASSERT_NE(copy.handle, nullptr) << dlerror();
  const std::string file = OwnSegmentFile();
  IpcChild probe;
  EXPECT_EQ(Probe(probe, file), "held");
  ASSERT_EQ(copy.Init(), OV_OK);
  EXPECT_EQ(Probe(probe, file), "held");
  ASSERT_EQ(copy.Uninit(), OV_OK);
  EXPECT_EQ(Probe(probe, file), "held");
  ASSERT_EQ(copy.Init(), OV_OK);
  ASSERT_EQ(FileRefUninit(), OV_OK);  // the copy that made it leaves first
  EXPECT_EQ(Probe(probe, file), "held");
  ASSERT_EQ(copy.Uninit(), OV_OK);
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(FileRefInit(), OV_OK);
}

}  // namespace
