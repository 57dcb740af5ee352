// A channel's block is writable by every local process: whatever its header
// says, the server taking a request and the client reading a reply must stay
// inside the block and hand out no more than their buffers hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ovcommon.h"
#include "runtime/ipc/channel_object.h"

namespace {

constexpr u32 kCapacity = 64;
constexpr u32 kBufferSize = 16;

struct Server {
  u64 handle = 0;
  ChannelRef channel;
};

void Close();

Server* TheServer() {
  static Server* server = [] {
    OvCommunicationInit();
    ConnectDescriptor desc{};
    OvStrCopy(desc.szName, sizeof(desc.szName), "fuzz-channel-header");
    desc.u4Capacity = kCapacity;
    Server* s = new Server;
    if (OvCommConnectAsServer(&desc, &s->handle) != OV_OK) abort();
    s->channel = OvCommInstance()->FindByHandle(s->handle);
    atexit(Close);
    return s;
  }();
  return server;
}

void Close() {
  Server* s = TheServer();
  s->channel.reset();
  OvCommDisconnect(s->handle);
  OvCommunicationUninit();
  delete s;
}

}  // namespace

// Input: the block's first bytes (header, then data).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Server* s = TheServer();
  const ConnInfo& info = s->channel->info;
  const u32 n = static_cast<u32>(size < kCapacity + OV_CHANNEL_HEADER_SIZE ? size : kCapacity + OV_CHANNEL_HEADER_SIZE);
  if (OvShareMemWrite(info.pShm, 0, data, n) != OV_OK) abort();

  // Exactly kBufferSize bytes on the heap, so any overrun is caught.
  std::unique_ptr<u8[]> buf(new u8[kBufferSize]);
  u32 len = kBufferSize;
  UnixEventSet(info.pRequest);
  if (OvCommListen(s->handle, buf.get(), &len) == OV_OK && len > kBufferSize) abort();

  COvShmCommunication::InnerReadResponse(info, buf.get(), kBufferSize);
  UnixEventSet(info.pResponse);
  OvCommWaitForSignal(s->handle, 0, 0, buf.get(), kBufferSize);
  return 0;
}
