#include "support/test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>

namespace ovtest {

CaptureLogger::CaptureLogger() : previous_(g_pOvLogger) { g_pOvLogger = this; }

CaptureLogger::~CaptureLogger() { g_pOvLogger = previous_; }

u32 CaptureLogger::Write(u32 level, const char* file, u32 line, const char* text) {
  std::lock_guard<std::mutex> lock(mu_);
  lines_.push_back({level, file ? file : "", line, text ? text : ""});
  return 0;
}

std::vector<LogLine> CaptureLogger::Lines() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_;
}

std::vector<std::string> CaptureLogger::Texts() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  for (const auto& l : lines_) out.push_back(l.text);
  return out;
}

bool CaptureLogger::Contains(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& l : lines_)
    if (l.text == text) return true;
  return false;
}

void CaptureLogger::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  lines_.clear();
}

std::string HexOf(const void* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const u8 b = static_cast<const u8*>(p)[i];
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

std::string HelperPath(const std::string& name) { return std::string(OV_TEST_BIN_DIR) + "/" + name; }

namespace {

const char* Emulator() {
  const char* e = getenv("OV_TEST_EMULATOR");
  return e != nullptr && e[0] != 0 ? e : nullptr;
}

}  // namespace

std::string ChildCommand(const std::string& path) {
  const char* emulator = Emulator();
  return emulator != nullptr ? std::string(emulator) + " " + path : path;
}

std::vector<std::string> ChildArgv(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  const char* emulator = Emulator();
  if (emulator != nullptr) {
    argv.push_back(emulator);
    argv.push_back(path);
    if (!args.empty()) argv.insert(argv.end(), args.begin() + 1, args.end());
  } else {
    argv = args;
  }
  return argv;
}

void ExecProgram(const std::string& path, const std::vector<std::string>& args) {
  const std::vector<std::string> words = ChildArgv(path, args);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  execv(Emulator() != nullptr ? words[0].c_str() : path.c_str(), const_cast<char* const*>(argv.data()));
  _exit(127);
}

std::string RunCommand(const std::string& command, int* exit_status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    if (exit_status) *exit_status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (exit_status) *exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string RunPython(const std::string& script, int* exit_status) {
  char path[] = "/tmp/ovtest-py-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    if (exit_status) *exit_status = -1;
    return "";
  }
  close(fd);
  {
    std::ofstream f(path);
    f << script;
  }
  std::string out = RunCommand(std::string("/usr/bin/python3 ") + path, exit_status);
  unlink(path);
  return out;
}

ZoneScope::ZoneScope(const char* zone) {
  const char* old = getenv("TZ");
  hadOld_ = old != nullptr;
  if (hadOld_) old_ = old;
  setenv("TZ", zone, 1);
  tzset();
}

ZoneScope::~ZoneScope() {
  if (hadOld_) {
    setenv("TZ", old_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

bool Isolated() {
  const char* v = getenv("OV_ISOLATED");
  return v != nullptr && v[0] == '1';
}

}  // namespace ovtest
