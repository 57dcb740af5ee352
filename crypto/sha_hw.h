// SHA-1 and SHA-256 compression on the CPU's SHA instructions (crypto/cpu.h
// says when they may run). Same chaining words as the portable cores; the
// data need not be aligned and |blocks| is at least 1.
#ifndef OVCOMMON_CRYPTO_SHA_HW_H
#define OVCOMMON_CRYPTO_SHA_HW_H

#include "crypto/cpu.h"

namespace ov {

void Sha1CpuBlocks(u32* pu4State, const u8* p, u64 u8Blocks);
void Sha256CpuBlocks(u32* pu4State, const u8* p, u64 u8Blocks);

}  // namespace ov

#endif
