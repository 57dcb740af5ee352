/*
 * Pins the byte layout of KeyContainer: fields are written by name and read back through a byte
 * pointer, so a change of member size, order or padding fails here.
 */
#include <cstring>

#include "support/test_support.h"

namespace {

// The fields seen from the container's bytes, as a caller that stores the
// record sees them.
TEST(KeyContainerLayout, FieldsSitAtTheirByteOffsets) {
  KeyContainer kc;
  std::memset(&kc, 0, sizeof(kc));
  const u8* bytes = reinterpret_cast<const u8*>(&kc);
  kc.u4Type = OV_KEY_RSA;
  kc.u4Length = 128;
  kc.rsa.u4ELen = 4;
  kc.rsa.abE[3] = 0x11;
  kc.rsa.abN[0] = 0x22;
  kc.rsa.abIqmp[255] = 0x33;
  u32 word;
  std::memcpy(&word, bytes + 0, 4);
  EXPECT_EQ(word, 1u);
  std::memcpy(&word, bytes + 4, 4);
  EXPECT_EQ(word, 128u);
  std::memcpy(&word, bytes + 8, 4);
  EXPECT_EQ(word, 4u);
  EXPECT_EQ(bytes[15], 0x11);
  // The type, length and e length words take 12 bytes and abE takes 512, which puts abN at 524.
  EXPECT_EQ(bytes[524], 0x22);
  EXPECT_EQ(bytes[2827], 0x33);

  std::memset(&kc, 0, sizeof(kc));
  kc.sm2.abX[0] = 1;
  kc.sm2.abY[0] = 2;
  kc.sm2.abD[31] = 3;
  EXPECT_EQ(bytes[8], 1);
  EXPECT_EQ(bytes[40], 2);
  EXPECT_EQ(bytes[103], 3);

  std::memset(&kc, 0, sizeof(kc));
  // The three records share offset 8, so the container is cleared between them.
  kc.ecc.abX[0] = 1;
  kc.ecc.abY[0] = 2;
  kc.ecc.abD[65] = 3;
  EXPECT_EQ(bytes[8], 1);
  EXPECT_EQ(bytes[264], 2);
  EXPECT_EQ(bytes[520 + 65], 3);
  EXPECT_EQ(sizeof(KeyContainer), 2828u);
  EXPECT_EQ(sizeof(RsaKeyRecord), 2820u);
}

}  // namespace
