// Runs a fuzz target over the files named on the command line (directories
// are walked one level deep), for compilers without libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void RunFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  LLVMFuzzerTestOneInput(p, bytes.size());
  // Every truncation of a seed is an input too.
  for (size_t n = 0; n < bytes.size(); ++n) LLVMFuzzerTestOneInput(p, n);
}

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      DIR* d = opendir(argv[i]);
      if (d == nullptr) continue;
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        RunFile(std::string(argv[i]) + "/" + e->d_name);
        ++files;
      }
      closedir(d);
    } else {
      RunFile(argv[i]);
      ++files;
    }
  }
  printf("replayed %d inputs\n", files);
  return 0;
}
