// AES on the CPU's AES instructions (crypto/cpu.h says when they may run),
// over the same key schedules as the table code: the words of AesKey are
// big-endian, and the decryption schedule is the equivalent inverse
// cipher's. Round keys are held byte-ordered for the instructions only
// within a call and wiped before it returns.
#ifndef OVCOMMON_CRYPTO_SYMM_AES_HW_H
#define OVCOMMON_CRYPTO_SYMM_AES_HW_H

#include "crypto/cpu.h"
#include "ovcommon/crypto/aes.h"

namespace ov {

// The encryption schedule of a key of 4 x (rounds - 6) bytes, as the table
// code builds it.
void AesCpuExpandKey(const u8* key, u32 rounds, AesKey* ks);
// Turns an encryption schedule into the decryption schedule.
void AesCpuInvertKey(AesKey* ks);

void AesCpuEcbEncrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out);
void AesCpuEcbDecrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out);
// CBC from |chain|, which receives the last chaining value. In place works.
void AesCpuCbcEncrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out, u8* chain);
void AesCpuCbcDecrypt(const AesKey& ks, const u8* in, u64 blocks, u8* out, u8* chain);
// The CBC chain over |blocks| blocks from the value in |mac|, which receives the last.
void AesCpuCbcMac(const AesKey& ks, const u8* in, u64 blocks, u8* mac);

}  // namespace ov

#endif
