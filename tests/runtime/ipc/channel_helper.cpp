// The other end of a channel for the channel tests.
//   server NAME CAPACITY   answers "echo:" + request (code = request length);
//                          "notify" gets "ok", then a notification "ping" with
//                          code 7; "quit" gets "bye" and ends the server.
//   client NAME REQUEST    sends one request and prints "reply:" + the reply.
// Both print "ready" once connected and "rc=XXXXXXXX" when a call fails.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ovcommon.h"

namespace {

void Say(const std::string& line) {
  printf("%s\n", line.c_str());
  fflush(stdout);
}

int Fail(u32 rc) {
  printf("rc=%08X\n", rc);
  fflush(stdout);
  return 1;
}

ConnectDescriptor Descriptor(const char* name, u32 capacity) {
  ConnectDescriptor desc{};
  OvStrCopy(desc.szName, sizeof(desc.szName), name);
  desc.u4Capacity = capacity;
  return desc;
}

u32 Reply(u64 handle, u32 code, const std::string& text) {
  const NotifyMessage msg{code, text.data(), static_cast<u32>(text.size())};
  return OvCommNotify(handle, &msg);
}

int Server(const char* name, u32 capacity) {
  const ConnectDescriptor desc = Descriptor(name, capacity);
  u64 handle = 0;
  u32 rc = OvCommConnectAsServer(&desc, &handle);
  if (rc != OV_OK) return Fail(rc);
  Say("ready");
  std::vector<char> buf(capacity + 1);
  for (;;) {
    u32 len = capacity;
    rc = OvCommListen(handle, buf.data(), &len);
    if (rc == OV_E_TIMEOUT) continue;
    if (rc != OV_OK) return Fail(rc);
    const std::string request(buf.data(), len);
    if (request == "quit") {
      Reply(handle, 0, "bye");
      rc = OvCommDisconnect(handle);
      return rc == OV_OK ? 0 : Fail(rc);
    }
    if (request == "notify") {
      Reply(handle, 0, "ok");
      OvSleep(50);
      rc = Reply(handle, 7, "ping");
    } else {
      rc = Reply(handle, len, "echo:" + request);
    }
    if (rc != OV_OK) return Fail(rc);
  }
}

int Client(const char* name, const char* request) {
  const ConnectDescriptor desc = Descriptor(name, 0);
  u64 handle = 0;
  u32 rc = OvCommConnect(&desc, 5000, &handle);
  if (rc != OV_OK) return Fail(rc);
  Say("ready");
  char reply[4097] = {};
  rc = OvCommCommit(handle, request, static_cast<u32>(strlen(request)), reply, sizeof(reply) - 1);
  if (rc != OV_OK) return Fail(rc);
  Say(std::string("reply:") + reply);
  rc = OvCommDisconnect(handle);
  return rc == OV_OK ? 0 : Fail(rc);
}

}  // namespace

int main(int argc, char** argv) {
  // Never outlive the test that started us.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc < 4) return 2;
  OvCommunicationInit();
  int status = 2;
  if (strcmp(argv[1], "server") == 0) status = Server(argv[2], static_cast<u32>(strtoul(argv[3], nullptr, 10)));
  if (strcmp(argv[1], "client") == 0) status = Client(argv[2], argv[3]);
  OvCommunicationUninit();
  return status;
}
