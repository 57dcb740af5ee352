// Object names are caller input that becomes a path in a world-writable
// directory. Input: one byte choosing the type, one the capacity (in 16-byte
// steps), then the name. A path, when one is made, must stay a single entry
// of the IPC directory and fit its buffer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ovcommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const u32 type = data[0] % 4;
  const u32 cap = static_cast<u32>(data[1]) * 16 + 1;
  const std::string name(reinterpret_cast<const char*>(data + 2), size - 2);
  const char* psz = name.c_str();

  std::vector<char> out(cap, 'x');
  if (BuildIpcPath(psz, type, out.data(), cap) != nullptr) {
    const char* prefix = type == OV_IPC_FILE_MUTEX ? "mtx." : type == OV_IPC_FILE_SHM ? "shm." : "";
    const std::string head = std::string(OV_IPC_DIR) + prefix;
    const size_t len = strnlen(out.data(), cap);
    if (len >= cap || len != head.size() + strlen(psz)) abort();
    if (strncmp(out.data(), head.c_str(), head.size()) != 0) abort();
    if (strpbrk(out.data() + head.size(), "/\\ ") != nullptr) abort();
  }
  for (u32 t = 0; t < 4; ++t) {
    const u32 h = IpcNameHash(t, psz);
    if ((h & 0x80000000u) != 0 || (psz[0] == 0 && h != 0)) abort();
  }
  return 0;
}
