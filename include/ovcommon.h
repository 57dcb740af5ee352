// Umbrella header of the common library: one include gives every public API.
#ifndef OVCOMMON_H
#define OVCOMMON_H

// Runtime
#include "ovcommon/runtime/types.h"
#include "ovcommon/runtime/result.h"
#include "ovcommon/runtime/mem.h"
#include "ovcommon/runtime/safestr.h"
#include "ovcommon/runtime/log.h"
#include "ovcommon/runtime/sys.h"
#include "ovcommon/runtime/atomic.h"
#include "ovcommon/runtime/thread.h"
#include "ovcommon/runtime/strutil.h"
#include "ovcommon/runtime/logrecord.h"
#include "ovcommon/runtime/ipcfile.h"
#include "ovcommon/runtime/mutex.h"
#include "ovcommon/runtime/shmlog.h"
#include "ovcommon/runtime/filelog.h"
#include "ovcommon/runtime/logger.h"
#include "ovcommon/runtime/bytes.h"
#include "ovcommon/runtime/padding.h"
#include "ovcommon/runtime/random.h"
#include "ovcommon/runtime/seal.h"
#include "ovcommon/runtime/bytearray.h"
#include "ovcommon/runtime/codepage.h"
#include "ovcommon/runtime/textscan.h"
#include "ovcommon/runtime/sharemem.h"
#include "ovcommon/runtime/event.h"
#include "ovcommon/runtime/channel.h"
#include "ovcommon/runtime/datetime.h"
#include "ovcommon/runtime/file.h"
#include "ovcommon/runtime/common.h"

// Crypto
#include "ovcommon/crypto/curve.h"
#include "ovcommon/crypto/keycontainer.h"
#include "ovcommon/crypto/digest_core.h"
#include "ovcommon/crypto/aes.h"
#include "ovcommon/crypto/des.h"
#include "ovcommon/crypto/rc2.h"
#include "ovcommon/crypto/rc4.h"
#include "ovcommon/crypto/sm4.h"
#include "ovcommon/crypto/symm.h"
#include "ovcommon/crypto/rand.h"
#include "ovcommon/crypto/mac.h"
#include "ovcommon/crypto/digest.h"
#include "ovcommon/crypto/ecc.h"
#include "ovcommon/crypto/sm2.h"
#include "ovcommon/crypto/bignum.h"
#include "ovcommon/crypto/rsa.h"

// ASN.1 and PKCS
#include "ovcommon/asn1/ber.h"
#include "ovcommon/asn1/textcodec.h"
#include "ovcommon/asn1/pkcs12.h"

#endif
