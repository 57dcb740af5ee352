// Shared helpers for the tests: log capture, helper programs, isolation.
#ifndef OV_TEST_SUPPORT_H
#define OV_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ovcommon.h"

namespace ovtest {

struct LogLine {
  u32 level;
  std::string file;
  u32 line;
  std::string text;
};

// Installs itself as the global logger for its lifetime and records every
// line written, so tests can check what a function logged.
class CaptureLogger : public ILogger {
 public:
  CaptureLogger();
  ~CaptureLogger();
  u32 Configure(const LoggerConfig*) override { return 0; }
  u32 Write(u32 level, const char* file, u32 line, const char* text) override;

  std::vector<LogLine> Lines() const;
  std::vector<std::string> Texts() const;
  bool Contains(const std::string& text) const;
  void Clear();

 private:
  ILogger* previous_;
  mutable std::mutex mu_;
  std::vector<LogLine> lines_;
};

// Lower-case hexadecimal text of the bytes.
std::string HexOf(const void* p, size_t n);
inline std::string HexOf(const std::string& bytes) { return HexOf(bytes.data(), bytes.size()); }
inline std::string HexOf(const std::vector<u8>& bytes) { return HexOf(bytes.data(), bytes.size()); }

// Path of a helper program built beside the tests.
std::string HelperPath(const std::string& name);

// The shell words that start the program at path: the path itself, or the
// path behind the emulator when the tests run emulated (OV_TEST_EMULATOR, set
// by the cross-build's tests), since the machine need not run the programs
// of a foreign processor by itself.
std::string ChildCommand(const std::string& path);
// The argument vector that starts the program at path with args (args[0]
// is the program's name): the emulator, path, then args[1..] when the tests
// run emulated, else args. Its first word is the file to execute.
std::vector<std::string> ChildArgv(const std::string& path, const std::vector<std::string>& args);
// execv of the program at path with args (args[0] is the program's name),
// behind the emulator when the tests run emulated; _exit(127) on failure.
[[noreturn]] void ExecProgram(const std::string& path, const std::vector<std::string>& args);

// Runs a shell command and returns what it printed on standard output.
std::string RunCommand(const std::string& command, int* exit_status = nullptr);

// Runs /usr/bin/python3 with the script text; returns its standard output.
std::string RunPython(const std::string& script, int* exit_status = nullptr);

// Sets the process time zone (TZ, then tzset) for its lifetime; programs
// started meanwhile inherit it.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone);
  ~ZoneScope();

 private:
  bool hadOld_ = false;
  std::string old_;
};

// True when the test runs in its own /dev/shm and IPC namespace.
bool Isolated();

}  // namespace ovtest

// Skips a test that touches system-wide names unless it runs isolated.
#define OV_REQUIRE_ISOLATION()                                                   \
  do {                                                                           \
    if (!ovtest::Isolated())                                                     \
      GTEST_SKIP() << "needs its own /dev/shm and IPC namespace (run as root "   \
                      "through tests/isolate.sh)";                               \
  } while (0)

#endif
