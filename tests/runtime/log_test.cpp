/*
 * Runs OvLogPrint against a CaptureLogger that keeps the emitted lines for inspection, and finally
 * with no logger at all. That last test requires g_pOvLogger to be null, so a capture must not
 * outlive its test.
 */
#include <string>

#include "support/test_support.h"

namespace {

TEST(OvLogPrint, NullFormatWritesNothing) {
  ovtest::CaptureLogger log;
  OvLogPrint(1, "f.cpp", 1, nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(OvLogPrint, PassesLevelFileLineAndText) {
  ovtest::CaptureLogger log;
  OvLogPrint(2, "src/a.cpp", 42, "u4Result = %08X", 0xE0600007u);
  ASSERT_EQ(log.Lines().size(), 1u);
  const auto l = log.Lines()[0];
  EXPECT_EQ(l.level, 2u);
  EXPECT_EQ(l.file, "src/a.cpp");
  EXPECT_EQ(l.line, 42u);
  EXPECT_EQ(l.text, "u4Result = E0600007");
}

// Formatting 5000 characters first logs its own level 3 line, then delivers the message cut to
// 4096.
TEST(OvLogPrint, LongTextIsCutAfterANestedLine) {
  ovtest::CaptureLogger log;
  const std::string big(5000, 'a');
  OvLogPrint(1, "f", 1, "%s", big.c_str());
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 3u);
  EXPECT_EQ(lines[0].text, "OvStrVPrintf failed due to buffer may be too small");
  EXPECT_EQ(lines[1].text, std::string(4096, 'a'));
}

TEST(OvLogPrint, NoLoggerDropsSilently) {
  ASSERT_EQ(g_pOvLogger, nullptr);
  OvLogPrint(1, "f", 1, "%d", 5);
}

}  // namespace
