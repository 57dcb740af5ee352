#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/byteorder.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Data(u32 n) {
  Bytes d(n);
  for (u32 i = 0; i < n; i++) d[i] = static_cast<u8>(i * 7 + 3);
  return d;
}

std::string Hex(const std::string& s) { return ovtest::HexOf(s); }

Bytes Seal(const Bytes& data) {
  u32 len = 0;
  EXPECT_EQ(SealMessage(data.data(), static_cast<u32>(data.size()), nullptr, &len), 1u);
  Bytes out(len);
  EXPECT_EQ(SealMessage(data.data(), static_cast<u32>(data.size()), out.data(), &len), 1u);
  EXPECT_EQ(len, out.size());
  return out;
}

// Checks a copy in a heap block of exactly i4Len bytes (at least the bytes
// given), so a read past the length shows under AddressSanitizer.
bool CheckExact(const Bytes& msg, i32 i4Len) {
  const size_t n = i4Len < 0 ? msg.size() : static_cast<size_t>(i4Len);
  std::unique_ptr<u8[]> copy(new u8[n]);
  memcpy(copy.get(), msg.data(), std::min(n, msg.size()));
  return CheckSealedMessage(copy.get(), i4Len);
}

// An independent forger: the token built from its description with Python's
// SHA-1, triple DES and local time.
std::string Forger() {
  return "import hashlib, struct, time\n"
         "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
         "KEY_MARKER = bytes.fromhex('" + Hex(OV_SEAL_KEY_MARKER) + "')\n"
         "BLOCK_MARKER = bytes.fromhex('" + Hex(OV_SEAL_BLOCK_MARKER) + "')\n" + R"(
def forge(data, when):
    key = hashlib.sha1(KEY_MARKER).digest()[:12] + hashlib.sha1(data).digest()[:12]
    t = time.localtime(when)
    fields = (t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon - 1, t.tm_year - 1900,
              (t.tm_wday + 1) % 7, t.tm_yday - 1, t.tm_isdst)
    block = BLOCK_MARKER + struct.pack('<9i', *fields) + b'End\0'
    e = Cipher(algorithms.TripleDES(key), modes.ECB()).encryptor()
    sealed = e.update(block) + e.finalize()
    return struct.pack('<II', 17, len(data)) + data + struct.pack('<II', 34, 48) + sealed
)";
}

// Forged messages of the data sealed at each of the times, in order.
std::vector<Bytes> Forge(const Bytes& data, const std::vector<i64>& times) {
  std::string script = Forger() + "data = bytes.fromhex('" + ovtest::HexOf(data) + "')\n";
  for (i64 t : times) script += "print(forge(data, " + std::to_string(t) + ").hex())\n";
  int status = -1;
  std::istringstream out(ovtest::RunPython(script, &status));
  EXPECT_EQ(status, 0);
  std::vector<Bytes> msgs;
  for (std::string line; std::getline(out, line);) {
    Bytes m;
    for (size_t i = 0; i + 1 < line.size(); i += 2) m.push_back(static_cast<u8>(std::stoi(line.substr(i, 2), nullptr, 16)));
    msgs.push_back(m);
  }
  EXPECT_EQ(msgs.size(), times.size());
  msgs.resize(times.size());
  return msgs;
}

TEST(SealMessage, Sizes) {
  const Bytes d40 = Data(40);
  u32 len = 1000;
  EXPECT_EQ(SealMessage(d40.data(), 15, nullptr, &len), 0u);
  EXPECT_EQ(len, 1000u);
  EXPECT_EQ(SealMessage(nullptr, 40, nullptr, &len), 0u);
  EXPECT_EQ(SealMessage(d40.data(), 40, nullptr, nullptr), 0u);
  // Lengths of 2^31 and above are refused before anything is read.
  EXPECT_EQ(SealMessage(d40.data(), 0x80000000u, nullptr, &len), 0u);
  EXPECT_EQ(SealMessage(d40.data(), 0xFFFFFFC0u, nullptr, &len), 0u);

  for (u32 n : {16u, 40u}) {
    SCOPED_TRACE(n);
    const u32 want = n == 16 ? 80 : 104;
    len = 0;
    ASSERT_EQ(SealMessage(d40.data(), n, nullptr, &len), 1u);
    EXPECT_EQ(len, want);
    Bytes out(want + 1, 0xEE);
    len = want - 1;
    EXPECT_EQ(SealMessage(d40.data(), n, out.data(), &len), 0u);
    EXPECT_EQ(len, want - 1);
    EXPECT_EQ(out[0], 0xEE) << "wrote into a buffer too small";
    len = want;
    ASSERT_EQ(SealMessage(d40.data(), n, out.data(), &len), 1u);
    EXPECT_EQ(len, want);
    EXPECT_EQ(out[want], 0xEE) << "wrote past the message";
    EXPECT_TRUE(CheckExact(out, static_cast<i32>(want)));
  }
}

// Runs in UTC and in a zone that is in its daylight-saving time now.
class SealZone : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Berlin's summer time and Sydney's together cover the whole year.
    const char* zone = "UTC";
    if (GetParam()) {
      zone = "Europe/Berlin";
      if (!InDst(zone)) zone = "Australia/Sydney";
      ASSERT_TRUE(InDst(zone)) << "no daylight saving in " << zone;
    }
    scope_ = std::make_unique<ovtest::ZoneScope>(zone);
  }
  static bool InDst(const char* zone) {
    ovtest::ZoneScope z(zone);
    const time_t now = time(nullptr);
    struct tm t {};
    return localtime_r(&now, &t) != nullptr && t.tm_isdst > 0;
  }
  std::unique_ptr<ovtest::ZoneScope> scope_;
};

INSTANTIATE_TEST_SUITE_P(Zones, SealZone, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dst" : "Utc"; });

TEST_P(SealZone, LayoutMatchesIndependentForger) {
  for (u32 n : {16u, 40u}) {
    const Bytes data = Data(n);
    // Seal and forge for the same second; repeat if the clock moved.
    for (int attempt = 0;; attempt++) {
      const time_t before = time(nullptr);
      const Bytes ours = Seal(data);
      if (time(nullptr) != before && attempt < 20) continue;
      EXPECT_EQ(ovtest::HexOf(ours), ovtest::HexOf(Forge(data, {before})[0])) << "n=" << n;
      break;
    }
  }
}

TEST_P(SealZone, Window) {
  const Bytes data = Data(40);
  EXPECT_TRUE(CheckExact(Seal(data), 104));

  struct Case {
    i64 offset;
    bool accepted;
  };
  const Case cases[] = {{-120, true}, {-119, true}, {-121, false}, {2, false}};
  // Forge for a second a little ahead, wait for it, then check every case
  // within that one second; repeat with more lead if the forger was late
  // or the clock moved.
  i64 lead = 2;
  for (int attempt = 0; attempt < 20; attempt++, lead *= 2) {
    if (lead > 64) lead = 64;
    const i64 base = time(nullptr) + lead;
    std::vector<i64> times;
    for (const Case& c : cases) times.push_back(base + c.offset);
    const std::vector<Bytes> msgs = Forge(data, times);
    while (time(nullptr) < base) usleep(20000);
    std::vector<bool> got;
    for (const Bytes& m : msgs) got.push_back(CheckExact(m, static_cast<i32>(m.size())));
    if (time(nullptr) != base) continue;
    for (size_t i = 0; i < std::size(cases); i++) {
      EXPECT_EQ(got[i], cases[i].accepted) << "offset " << cases[i].offset;
    }
    return;
  }
  FAIL() << "the clock never stood still for the checks";
}

TEST(CheckSealedMessage, Tampering) {
  const Bytes genuine = Seal(Data(40));
  ASSERT_TRUE(CheckExact(genuine, 104));
  struct Case {
    const char* what;
    size_t at;
    bool accepted;
  };
  // The tags are written but never examined.
  const Case cases[] = {
      {"first data byte", 8, false},   {"last data byte", 47, false},
      {"first cipher byte", 56, false}, {"eighth cipher byte", 63, false},
      {"data tag", 0, true},           {"block tag", 48, true},
  };
  for (const Case& c : cases) {
    Bytes m = genuine;
    m[c.at] ^= 0x01;
    EXPECT_EQ(CheckExact(m, 104), c.accepted) << c.what;
  }
}

TEST(CheckSealedMessage, MalformedRefusedWithinLength) {
  const Bytes genuine = Seal(Data(16));  // 80 bytes
  ASSERT_EQ(genuine.size(), 80u);
  ASSERT_TRUE(CheckExact(genuine, 80));
  auto withField = [&](size_t at, u32 v, size_t keep) {
    Bytes m(genuine.begin(), genuine.begin() + static_cast<long>(keep));
    ov::StoreLe32(m.data() + at, v);
    return m;
  };
  Bytes noData(64, 0);  // n = 0: tag, 0, tag, 48, 48 bytes
  ov::StoreLe32(noData.data(), 17);
  ov::StoreLe32(noData.data() + 8, 34);
  ov::StoreLe32(noData.data() + 12, 48);

  struct Case {
    const char* what;
    Bytes msg;
    i32 len;
  };
  const Case cases[] = {
      {"length 0", genuine, 0},
      {"length 7", genuine, 7},
      {"length 15", genuine, 15},
      {"length -1", genuine, -1},
      {"length INT_MIN", genuine, INT_MIN},
      {"n = 0xFFFFFFF0", withField(4, 0xFFFFFFF0u, 80), 80},
      {"n = 0x7FFFFFF0", withField(4, 0x7FFFFFF0u, 80), 80},
      {"n = 8", withField(4, 8, 80), 80},
      {"n = 0", noData, 64},
      {"m = 8, cut after the first block", withField(28, 8, 40), 40},
      {"m = 40, cut after five blocks", withField(28, 40, 72), 72},
      {"m = 0xFFFFFFF8", withField(28, 0xFFFFFFF8u, 80), 80},
      {"m = 0xFFFFFFFF", withField(28, 0xFFFFFFFFu, 80), 80},
      {"one byte short", genuine, 79},
  };
  for (const Case& c : cases) EXPECT_FALSE(CheckExact(c.msg, c.len)) << c.what;
  EXPECT_FALSE(CheckSealedMessage(nullptr, 80));
}

TEST(FillRandBytes, RangeAndArguments) {
  EXPECT_EQ(FillRandBytes(nullptr, 10), 0u);
  EXPECT_EQ(FillRandBytes(nullptr, 0), 0u);

  // 255 is never drawn, so it marks bytes left alone.
  Bytes buf(10001, 0xFF);
  EXPECT_EQ(FillRandBytes(buf.data(), 0), 1u);
  EXPECT_EQ(FillRandBytes(buf.data(), -5), 1u);
  EXPECT_EQ(buf[0], 0xFF);

  srand(20240611);
  ASSERT_EQ(FillRandBytes(buf.data(), 10000), 1u);
  EXPECT_EQ(buf[10000], 0xFF) << "wrote past the count";
  bool saw[256] = {};
  for (size_t i = 0; i < 10000; i++) saw[buf[i]] = true;
  EXPECT_FALSE(saw[255]);
  // Both ends of 0 to 254 turn up in 10,000 draws.
  EXPECT_TRUE(saw[0]);
  EXPECT_TRUE(saw[254]);

  // The bytes follow rand's sequence.
  Bytes again(10000);
  srand(20240611);
  ASSERT_EQ(FillRandBytes(again.data(), 10000), 1u);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), buf.begin()));
}

}  // namespace
