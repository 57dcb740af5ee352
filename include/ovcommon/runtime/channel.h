// Request/response channel between processes: one server and any number of
// clients meet in a named shared block with a channel mutex and three named
// events. The server beats a heartbeat every 10 ms; clients send a request
// and wait for its reply, or wait for notifications the server pushes.
//
// The channel checks no sender: any local process that knows the name can
// connect and read or write the block.
#ifndef OVCOMMON_RUNTIME_CHANNEL_H
#define OVCOMMON_RUNTIME_CHANNEL_H

#include "ovcommon/runtime/result.h"

enum : u32 {
  OV_CHANNEL_NAME_CCH = 260,
  OV_CHANNEL_HEADER_SIZE = 256, // the data follows the header in the block
};

// Header kinds.
enum : u32 {
  OV_CHANNEL_REQUEST = 0, // written by a client
  OV_CHANNEL_REPLY = 1,   // a reply or notification, written by the server
};

// Descriptor kinds: only a kind-2 descriptor hands on its flag and extension.
enum : u32 {
  OV_CHANNEL_DESC_EXTENDED = 2,
};

// At offset 0 of the shared block; u32 words in the machine's byte order.
// Rewritten whole by every request and notification.
struct ChannelHeader {
  u32 u4Kind;       // OV_CHANNEL_REQUEST or OV_CHANNEL_REPLY
  u32 u4Code;       // a notification's code; 0 in a request
  u32 u4Word2;      // 2 in a request, 0 otherwise
  u32 u4Word3;      // 0
  u32 u4DataLen;    // bytes of data; 0 when none
  u32 u4DataOffset; // OV_CHANNEL_HEADER_SIZE, or 0 when a reply has no data
  u8 reserved[232]; // zero
};
static_assert(sizeof(ChannelHeader) == OV_CHANNEL_HEADER_SIZE);

// Names the channel and, for the server, its data capacity.
struct ConnectDescriptor {
  u32 u4Kind;                      // OV_CHANNEL_DESC_EXTENDED to use u4Flag and extension
  u8 reserved[264];                // not read
  char szName[OV_CHANNEL_NAME_CCH]; // the channel name, zero-terminated
  u32 u4Capacity;                  // largest request or reply data in bytes (server)
  u32 u4Flag;                      // kind 2: the flag of the create and open calls
  u8 extension[8];                 // kind 2: passed on as a reserved pointer, not read
};
static_assert(sizeof(ConnectDescriptor) == 544);

// A reply or notification handed to OvCommNotify.
struct NotifyMessage {
  u32 u4Code;
  const void* pvData;
  u32 u4DataLen;
};

// Every OvComm* function returns OV_E_NOT_INITIALISED while the channel
// object does not exist, OV_E_PEER_GONE for a handle (or name) that is not
// open in this process, OV_E_INVALID_PARAM for a missing descriptor or
// handle output, and OV_E_EXCEPTION when something threw inside.

// Creates the process's channel object when there is none. Cheap: it makes
// no shared object and starts no thread.
void OvCommunicationInit();
// Deletes the channel object, ending the heartbeat threads of server
// channels still open. Their shared objects are left to the end of the
// process; their handles become invalid.
void OvCommunicationUninit();

// Server: opens the channel named by the descriptor (block of capacity + 256
// bytes, mutex and events) and starts its heartbeat. A name this process
// already has open gives that channel's handle, without counting.
u32 OvCommConnectAsServer(const ConnectDescriptor* pDesc, u64* pu8Handle);
// Client: opens the channel and waits up to u4Ms (0xFFFFFFFF: no limit) for
// the server's heartbeat; OV_E_TIMEOUT (OV_E_WOULD_BLOCK for 0) when none
// came, OV_E_NOT_FOUND when no server made the channel. Each connect of a
// name open in this process adds one reference.
u32 OvCommConnect(const ConnectDescriptor* pDesc, u32 u4Ms, u64* pu8Handle);
// Client: sends a request and waits, without limit while the server beats,
// for its reply, copied into pvReply when given. OV_E_LENGTH (nothing
// written) when the request exceeds the capacity, OV_E_PEER_GONE when the
// heartbeat stops, OV_E_BUFFER_TOO_SMALL when the reply does not fit.
u32 OvCommCommit(u64 u8Handle, const void* pvData, u32 u4DataLen, void* pvReply, u32 u4ReplyCap);
// Server: waits 20 ms for a request and takes it; *pu4Len is the buffer's
// capacity in and the request's length out. OV_E_TIMEOUT when none came,
// OV_E_BUFFER_TOO_SMALL when it does not fit (the request is dropped).
u32 OvCommListen(u64 u8Handle, void* pvBuf, u32* pu4Len);
// Server: writes a reply or notification and signals it. Data larger than
// the capacity is left out (the header goes alone, with length 0).
u32 OvCommNotify(u64 u8Handle, const NotifyMessage* pMsg);
// Client: waits up to u4Ms for a reply or notification and copies its data
// into pvBuf when given. u4Code is not used.
u32 OvCommWaitForSignal(u64 u8Handle, u32 u4Code, u32 u4Ms, void* pvBuf, u32 u4Cap);
// Either side: *pu4Connected becomes 1 when the heartbeat beat within
// 500 ms; the wait's code is returned.
u32 OvCommIsConnected(u64 u8Handle, u32* pu4Connected);
// OvCommIsConnected on the channel of the descriptor's name, which must be
// open in this process. The second argument is not used.
u32 OvCommPing(const ConnectDescriptor* pDesc, u32 u4Unused);
// Drops one reference; the last one closes the channel (and a server's
// heartbeat). The last process to close an object removes it.
u32 OvCommDisconnect(u64 u8Handle);

#endif
