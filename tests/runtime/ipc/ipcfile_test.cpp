// IPC names, in-process recursive mutexes, fcntl lock bytes and the
// reference-counted files, observed from outside: the IPC directory,
// /proc/locks and /proc/self/fd.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "ipc_test_util.h"
#include "runtime/ipc/filelock.h"
#include "runtime/ipc/fileref.h"
#include "runtime/ipc/registry.h"

namespace {

using ovtest::Exists;
using ovtest::HoldsLock;
using ovtest::IpcChild;
using ovtest::MsSince;

// Compares what the library reports about paths, name hashes, local mutexes, lock bytes and
// counted files with what the kernel and a helper process see. An fcntl lock never conflicts
// inside its own process, so contention on a file comes from an IpcChild, whose answer shows that
// its step is done. Tests that touch the IPC directory begin with OV_REQUIRE_ISOLATION and use
// object names of their own. UmaskScope sets a umask and puts the old one back when the scope
// ends, also when an ASSERT returns early, so a strict mask doesn't reach the next test.
struct UmaskScope {
  explicit UmaskScope(mode_t m) : old(umask(m)) {}
  ~UmaskScope() { umask(old); }
  mode_t old;
};

TEST(IpcNames, PathsCarryTheTypePrefixAndReplaceSeparators) {
  OV_REQUIRE_ISOLATION();
  // Type 7 has no prefix of its own and gives the bare name, as OV_IPC_FILE_PLAIN does. Slash,
  // backslash and space each become one underscore while dots and braces stay: "../x" gives "shm."
  // + ".." + "_x", a single file name that cannot climb out of the directory.
  const struct {
    const char* name;
    u32 type;
    const char* path;
  } cases[] = {
      {"abc", OV_IPC_FILE_MUTEX, OV_IPC_DIR "mtx.abc"},
      {"abc", OV_IPC_FILE_SHM, OV_IPC_DIR "shm.abc"},
      {"abc", OV_IPC_FILE_PLAIN, OV_IPC_DIR "abc"},
      {"abc", 7, OV_IPC_DIR "abc"},
      {"a/b\\c d", OV_IPC_FILE_MUTEX, OV_IPC_DIR "mtx.a_b_c_d"},
      {"../x", OV_IPC_FILE_SHM, OV_IPC_DIR "shm..._x"},
      {"{OvMutexForShmLog-4b1a}", OV_IPC_FILE_MUTEX, OV_IPC_DIR "mtx.{OvMutexForShmLog-4b1a}"},
  };
  for (const auto& c : cases) EXPECT_EQ(ovtest::IpcPath(c.name, c.type), c.path) << c.name;
  // Names that differ only in separators are one object.
  EXPECT_EQ(ovtest::IpcPath("x y/z", 1), ovtest::IpcPath("x_y_z", 1));

  char out[64];
  EXPECT_EQ(BuildIpcPath("", 1, out, sizeof(out)), nullptr);
  EXPECT_EQ(BuildIpcPath(nullptr, 1, out, sizeof(out)), nullptr);
  EXPECT_EQ(BuildIpcPath("abc", 1, nullptr, sizeof(out)), nullptr);
}

TEST(IpcNames, PathMustFitWithItsTerminator) {
  OV_REQUIRE_ISOLATION();
  const size_t head = strlen(OV_IPC_DIR "mtx.");
  // The name takes what is left after the directory, the prefix and the terminator, so the whole
  // path has OV_IPC_PATH_CCH - 1 characters, the longest that fits.
  const std::string name(OV_IPC_PATH_CCH - 1 - head, 'n');
  char out[OV_IPC_PATH_CCH];
  ASSERT_EQ(BuildIpcPath(name.c_str(), 1, out, sizeof(out)), out);
  EXPECT_EQ(strlen(out), OV_IPC_PATH_CCH - 1u);
  // One byte more fills the buffer exactly and leaves no room for the 0.
  EXPECT_EQ(BuildIpcPath((name + "n").c_str(), 1, out, sizeof(out)), nullptr);
  // The strlen of the full path leaves out the terminator, so this size is one byte short; the
  // next line adds that byte and is the smallest size accepted.
  EXPECT_EQ(BuildIpcPath("abc", 1, out, strlen(OV_IPC_DIR "mtx.abc")), nullptr);
  EXPECT_EQ(BuildIpcPath("abc", 1, out, strlen(OV_IPC_DIR "mtx.abc") + 1), out);
}

TEST(IpcNames, DirectoryIsMadeWorldWritableWhateverTheUmask) {
  OV_REQUIRE_ISOLATION();
  // This mask strips the group and other bits from whatever mkdir asks for, so a mode passed at
  // creation cannot by itself give 0777.
  UmaskScope mask(077);
  rmdir(OV_IPC_DIR);  // only when empty; either way it must end up 0777
  // Covers the case where rmdir failed because the directory has files in it: an existing
  // directory with a narrow mode must be widened too. After a successful rmdir this chmod fails
  // without effect.
  chmod(OV_IPC_DIR, 0700);
  ASSERT_NE(ovtest::IpcPath("d", 1), "");
  struct stat st;
  ASSERT_EQ(lstat(OV_IPC_DIR, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask 07777 also keeps the set-id and sticky bits, so a directory with mode 1777 would fail
  // here.
  EXPECT_EQ(st.st_mode & 07777, 0777u);
}

TEST(IpcNames, LinkInPlaceOfTheDirectoryIsRefused) {
  OV_REQUIRE_ISOLATION();
  // Building any path makes the directory, so the rename below has something to move.
  ASSERT_NE(ovtest::IpcPath("d", 1), "");
  const std::string moved = "/dev/shm/com.ovteq.ipc.moved";
  const std::string target = "/dev/shm/ovtest-target-dir";
  ASSERT_EQ(rename("/dev/shm/com.ovteq.ipc", moved.c_str()), 0);
  // Mode 0700 differs from the 0777 the library gives its own directory, so a chmod that followed
  // the link would show in the check below.
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(symlink(target.c_str(), "/dev/shm/com.ovteq.ipc"), 0);

  EXPECT_EQ(ovtest::IpcPath("d", 1), "");
  MutexHandle* h = nullptr;
  u32 created = 0;
  // A refused directory surfaces as a bad parameter because no path could be built; a bad file
  // inside a good directory gives OV_E_CREATE instead.
  EXPECT_EQ(OvMutexCreate("d", &created, &h), OV_E_INVALID_PARAM);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_FALSE(Exists(target + "/mtx.d"));

  // The link has to go first: rename cannot put a directory in the place of something that is not
  // one.
  unlink("/dev/shm/com.ovteq.ipc");
  rmdir(target.c_str());
  ASSERT_EQ(rename(moved.c_str(), "/dev/shm/com.ovteq.ipc"), 0);
}

TEST(IpcNames, HashMatchesAnIndependentReference) {
  const char* names[] = {"a", "abc", "{OvMutexForShmLog-4b1a}", "chan_Event_Request",
                         "\xff\x80 high bytes", "/opt/apps/qen.detector/bin/x"};
  // The reference multiplies by 131, adds each byte modulo 2^32 and clears the top bit at the end.
  // For "abc" without a prefix: 97, then 97 * 131 + 98 = 12805, then 12805 * 131 + 99 = 1677554.
  std::string script =
      "def h(s):\n"
      "    v = 0\n"
      "    for b in s: v = (v * 131 + b) & 0xFFFFFFFF\n"
      "    return v & 0x7FFFFFFF\n"
      "import sys\n";
  for (const char* n : names) {
    std::string hex;
    // Unsigned bytes keep 0xff at two digits; as a negative char it would be widened and overflow
    // the three-byte buffer's format. Hex also carries the high bytes through a script that is
    // plain ASCII.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(n); *p; ++p) {
      char b[3];
      snprintf(b, sizeof(b), "%02x", *p);
      hex += b;
    }
    // The order of the prefixes is that of types 0 to 3 in the loop that reads the answers, and
    // both loops go by name first. The numbering is not that of the file types: 1 is "s." here but
    // "mtx." in BuildIpcPath.
    for (const char* prefix : {"", "s.", "e.", "m."})
      script += "print(h(b'" + std::string(prefix) + "' + bytes.fromhex('" + hex + "')))\n";
  }
  int status = -1;
  std::istringstream out(ovtest::RunPython(script, &status));
  ASSERT_EQ(status, 0);
  for (const char* n : names) {
    for (u32 type : {0u, 1u, 2u, 3u}) {
      u64 want = 0;
      out >> want;
      EXPECT_EQ(IpcNameHash(type, n), want) << n << " type " << type;
    }
  }
  // An empty or null name gives 0 before any prefix counts; "s." alone would hash to 115 * 131 +
  // 46 = 15111.
  for (u32 type : {0u, 1u, 2u, 3u, 9u}) {
    EXPECT_EQ(IpcNameHash(type, ""), 0u);
    EXPECT_EQ(IpcNameHash(type, nullptr), 0u);
  }
  // An unknown type hashes like type 0, without a prefix.
  EXPECT_EQ(IpcNameHash(9, "abc"), IpcNameHash(0, "abc"));
}

TEST(IpcNames, ExePathIsTheLinkAsItReads) {
  char link[OV_IPC_PATH_CCH] = {};
  // readlink writes no terminator, so the zeroed array and the size less one supply it.
  ASSERT_GT(readlink("/proc/self/exe", link, sizeof(link) - 1), 0);
  char out[OV_IPC_PATH_CCH];
  // The filler makes a missing terminator show up in the string comparison.
  memset(out, 'x', sizeof(out));
  EXPECT_EQ(GetExePath(out, sizeof(out)), 0u);
  EXPECT_STREQ(out, link);
  // Five bytes hold four characters and the terminator; a path cut short still counts as success.
  char small[5];
  EXPECT_EQ(GetExePath(small, sizeof(small)), 0u);
  EXPECT_EQ(std::string(small), std::string(link, 4));
}

TEST(LocalMutex, RecursiveTimedAndOwned) {
  pthread_mutex_t* m = LocalMutexCreate();
  ASSERT_NE(m, nullptr);
  // Three locks here and the try below make a depth of four, which the four unlocks further down
  // must match exactly.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(LocalMutexLock(m, OV_WAIT_INFINITE), OV_OK);
  ASSERT_EQ(LocalMutexLock(m, 0), OV_OK);  // a try by the holder recurses
  // Recursion belongs to the thread, so a refusal can be seen only from another one. Joining at
  // once keeps the steps in order.
  std::thread([&] {
    auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(LocalMutexLock(m, 0), OV_E_TIMEOUT);
    // A timeout of 0 still spends at least a millisecond before it gives up.
    EXPECT_GE(MsSince(t), 1u);
    t = std::chrono::steady_clock::now();
    EXPECT_EQ(LocalMutexLock(m, 80), OV_E_TIMEOUT);
    EXPECT_GE(MsSince(t), 75u);
    EXPECT_LT(MsSince(t), 2000u);
    EXPECT_EQ(LocalMutexUnlock(m), OV_E_INVALID_PARAM);  // not the holder
  }).join();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(LocalMutexUnlock(m), OV_OK);
  // The depth is back to 0, so even the former holder is refused.
  EXPECT_EQ(LocalMutexUnlock(m), OV_E_INVALID_PARAM);
  std::thread([&] {
    EXPECT_EQ(LocalMutexLock(m, 1000), OV_OK);
    EXPECT_EQ(LocalMutexUnlock(m), OV_OK);
  }).join();

  EXPECT_EQ(LocalMutexFree(&m), OV_OK);
  // Freeing clears the caller's pointer, which makes a second free of the same variable a harmless
  // success; a null address of the pointer is an error.
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(LocalMutexFree(&m), OV_OK);
  EXPECT_EQ(LocalMutexFree(nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(LocalMutexLock(nullptr, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(LocalMutexUnlock(nullptr), OV_E_INVALID_PARAM);
  EXPECT_EQ(LocalMutexInit(nullptr), nullptr);
}

TEST(FileLock, PolledLockTriesOncePerMillisecond) {
  OV_REQUIRE_ISOLATION();
  IpcChild child;
  ASSERT_EQ(child.Call("mcreate 0 fl.busy"), "00000000 1");
  ASSERT_EQ(child.Call("mlock 0 0"), "00000000");
  const std::string path = ovtest::IpcPath("fl.busy", 1);
  // Byte 2 is the one a named mutex locks for its holder.
  ASSERT_TRUE(HoldsLock(path, child.Pid(), "WRITE", 2));

  // A descriptor of our own: this process holds no lock on the file.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 2;
  lock.l_len = 1;
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(FileLockRange(fd, &lock, 0), OV_E_TIMEOUT);
  // MsSince drops fractions, so at least one whole millisecond has passed; the upper bound rules
  // out a long wait.
  EXPECT_GE(MsSince(t), 1u);
  EXPECT_LT(MsSince(t), 500u);
  t = std::chrono::steady_clock::now();
  EXPECT_EQ(FileLockRange(fd, &lock, 60), OV_E_TIMEOUT);
  EXPECT_GE(MsSince(t), 60u);
  EXPECT_LT(MsSince(t), 2000u);
  // Other bytes are free; byte 1 is shared among readers.
  struct flock other = lock;
  // fcntl locks conflict only where their ranges overlap, so the child's lock on byte 2 does not
  // stop a write lock on byte 0.
  other.l_start = 0;
  EXPECT_EQ(FileLockRange(fd, &other, 0), OV_OK);
  other.l_type = F_RDLCK;
  other.l_start = 1;
  EXPECT_EQ(FileLockRange(fd, &other, 0), OV_OK);
  // The 1 is owed to the child's read lock on byte 1, as a process's own locks never stand in its
  // way.
  EXPECT_EQ(FileRefProbeUsers(fd), 1);
  // FileLockRange takes locks and does not release them, so an unlock request is a bad parameter.
  other.l_type = F_UNLCK;
  EXPECT_EQ(FileLockRange(fd, &other, 0), OV_E_INVALID_PARAM);
  EXPECT_EQ(FileLockRange(fd, nullptr, 0), OV_E_INVALID_PARAM);

  ASSERT_EQ(child.Call("munlock 0"), "00000000");
  EXPECT_EQ(FileLockRange(fd, &lock, 0), OV_OK);
  // Closing drops every lock this process has on the file, the read lock on byte 1 included, so
  // the child is the last user again.
  close(fd);
  EXPECT_EQ(child.Call("mclose 0"), "00000000");
}

TEST(FileRef, CreatedJoinedAndRemovedByTheLastUser) {
  OV_REQUIRE_ISOLATION();
  UmaskScope mask(077);
  const std::string path = ovtest::IpcPath("fr.basic", 1);
  // The value 9 is neither answer, so a call that leaves the flag unset is noticed.
  u32 created = 9;
  FileRefRecord* a = FileRefOpen(path.c_str(), 3, 0, &created);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(created, 1u);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
  // Under the 077 mask a plain open would have left 0600.
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  // Each process using the file keeps a read lock on byte 1, while byte 0 is not left locked once
  // the open returns.
  EXPECT_TRUE(HoldsLock(path, getpid(), "READ", 1));
  EXPECT_FALSE(HoldsLock(path, getpid(), "WRITE", 0));

  // A second open in the process shares the record and its descriptor.
  FileRefRecord* b = FileRefOpen(path.c_str(), 99, 0, &created);
  EXPECT_EQ(b, a);
  EXPECT_EQ(created, 0u);
  EXPECT_EQ(a->u4RefCount, 2u);
  // The 99 asked for by the second open is ignored: the shared record keeps the size of the first.
  EXPECT_EQ(a->u4Size, 3u);
  // One descriptor per file matters because closing any descriptor of a file drops all fcntl locks
  // the process has on it, so a second one would take the byte 1 lock with it.
  EXPECT_EQ(ovtest::FdsOn(path), 1);

  IpcChild child;
  ASSERT_EQ(child.Call("mcreate 0 fr.basic"), "00000000 0");
  EXPECT_TRUE(HoldsLock(path, child.Pid(), "READ", 1));

  // The count goes from 2 to 1, so the lock stays; the next release brings it to 0 and gives up
  // lock and descriptor.
  EXPECT_EQ(FileRefRelease(b), OV_OK);
  EXPECT_TRUE(HoldsLock(path, getpid(), "READ", 1));
  EXPECT_EQ(FileRefRelease(a), OV_OK);
  EXPECT_TRUE(Exists(path));  // the child still uses it
  EXPECT_FALSE(HoldsLock(path, getpid(), "READ", 1));
  EXPECT_EQ(ovtest::FdsOn(path), 0);
  EXPECT_EQ(child.Call("mclose 0"), "00000000");
  EXPECT_FALSE(Exists(path));

  FileRefRegistry* reg = FileRefRegistryGet(0);
  ASSERT_NE(reg, nullptr);
  // The record and the lock of its path must both be gone, or a process that uses many names would
  // gather entries for good.
  EXPECT_EQ(reg->files.count(path), 0u);
  EXPECT_TRUE(reg->pathLocks.empty());
}

TEST(FileRef, StaleFileIsRevivedByCreateAndRefusedByOpen) {
  OV_REQUIRE_ISOLATION();
  const std::string path = ovtest::IpcPath("fr.stale", 2);
  // Written without any lock on byte 1, the file has no user and counts as stale.
  ovtest::WriteAll(path, "hello");
  u32 created = 9;
  // Size 0 means open without creating, so a file nobody uses is refused and its bytes stay.
  EXPECT_EQ(FileRefOpen(path.c_str(), 0, 0, &created), nullptr);
  EXPECT_EQ(ovtest::ReadAll(path), "hello");

  FileRefRecord* kept = FileRefOpen(path.c_str(), 5, 0, &created);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(ovtest::ReadAll(path), "hello");
  EXPECT_EQ(FileRefRelease(kept), OV_OK);
  EXPECT_FALSE(Exists(path));

  // The release above was the last one and removed the file, so it has to be planted again.
  ovtest::WriteAll(path, "hello");
  FileRefRecord* zeroed = FileRefOpen(path.c_str(), 3, 1, &created);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(ovtest::ReadAll(path), std::string(5, '\0'));  // zeroed, length kept
  EXPECT_EQ(FileRefRelease(zeroed), OV_OK);

  EXPECT_EQ(FileRefOpen(path.c_str(), 3, 0, nullptr), nullptr);
  EXPECT_EQ(FileRefOpen(nullptr, 3, 0, &created), nullptr);
  EXPECT_EQ(FileRefOpen("", 3, 0, &created), nullptr);
}

TEST(FileRef, JoinGrowsAShorterFileAndKeepsALongerOne) {
  OV_REQUIRE_ISOLATION();
  const std::string path = ovtest::IpcPath("fr.grow", 1);
  IpcChild child;
  ASSERT_EQ(child.Call("mcreate 0 fr.grow"), "00000000 1");
  u32 created = 9;
  // The child's file has 3 bytes; asking for 10 grows it although this process merely joins.
  FileRefRecord* r = FileRefOpen(path.c_str(), 10, 0, &created);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(created, 0u);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_EQ(FileRefRelease(r), OV_OK);

  r = FileRefOpen(path.c_str(), 2, 0, &created);
  ASSERT_NE(r, nullptr);
  // The record holds the 2 bytes asked for while the file keeps its 10, since cutting it would
  // take bytes from the child.
  EXPECT_EQ(r->u4Size, 2u);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_EQ(FileRefRelease(r), OV_OK);

  r = FileRefOpen(path.c_str(), 0, 0, &created);  // open-only takes the file's size
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->u4Size, 10u);
  EXPECT_EQ(FileRefRelease(r), OV_OK);
  EXPECT_EQ(child.Call("mclose 0"), "00000000");
}

TEST(FileRef, KilledHolderLeavesAStaleFile) {
  OV_REQUIRE_ISOLATION();
  const std::string path = ovtest::IpcPath("fr.killed", 1);
  {
    IpcChild child;
    ASSERT_EQ(child.Call("mcreate 0 fr.killed"), "00000000 1");
    ASSERT_EQ(child.Call("mlock 0 0"), "00000000");
    ASSERT_TRUE(HoldsLock(path, child.Pid(), "WRITE", 2));
    // Kill also waits for the process to end, so the kernel has dropped its locks before the
    // checks below.
    child.Kill();
  }
  EXPECT_TRUE(Exists(path));
  EXPECT_TRUE(ovtest::LocksOn(path).empty());
  MutexHandle* h = nullptr;
  EXPECT_EQ(OvMutexOpen("fr.killed", &h), OV_E_NOT_FOUND);
  u32 created = 0;
  // Where open refuses the leftover file, create takes it over and reports it as newly made.
  ASSERT_EQ(OvMutexCreate("fr.killed", &created, &h), OV_OK);
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(OvMutexLock(h, 0), OV_OK);  // the dead holder's lock went with it
  EXPECT_EQ(OvMutexUnlock(h), OV_OK);
  EXPECT_EQ(OvMutexClose(h), OV_OK);
  EXPECT_FALSE(Exists(path));
}

TEST(FileRef, PlantedLinkOrOddFileIsRefusedAndLeftAlone) {
  OV_REQUIRE_ISOLATION();
  const std::string target = "/dev/shm/ovtest-target";
  ovtest::WriteAll(target, "keep");
  // The mode and the text are the markers: widening to 0666 or resizing through the link would
  // change them.
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  const std::string link = ovtest::IpcPath("planted", 1);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

  MutexHandle* h = nullptr;
  u32 created = 0;
  EXPECT_EQ(OvMutexCreate("planted", &created, &h), OV_E_CREATE);
  EXPECT_EQ(OvMutexOpen("planted", &h), OV_E_NOT_FOUND);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ovtest::ReadAll(target), "keep");
  EXPECT_TRUE(ovtest::LocksOn(target).empty());
  EXPECT_TRUE(Exists(link));  // nobody removed what we did not make
  unlink(link.c_str());
  unlink(target.c_str());

  // A FIFO is no link, so this shows that the kind of file counts too, and that its mode is left
  // at 0600.
  const std::string fifo = ovtest::IpcPath("fifo", 1);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OvMutexCreate("fifo", &created, &h), OV_E_CREATE);
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  unlink(fifo.c_str());
}

}  // namespace
