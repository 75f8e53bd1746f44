/*
 * Tests the desktop token and the user agent that carries it: hex digit order, the format of fresh
 * tokens and that two differ, failure when the random source gives too few bytes or cannot be
 * opened, and the exact agent text. A death test checks the message printed when an allocation
 * fails.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "shell/base/hex.hpp"
#include "src/lib/desktop_token.hpp"

namespace {

TEST(DesktopToken, HexEncodesBytesHighDigitFirstInOrder) {
  const std::uint8_t bytes[] = {0x0a, 0xff, 0x00, 0x10, 0x9c, 0x01, 0x7f, 0x80};
  EXPECT_EQ(shell::hex_encode(bytes), "0aff00109c017f80");
}

TEST(DesktopToken, IsSixteenLowercaseHexDigitsAndDiffersEachTime) {
  auto a = qelm::generate_desktop_token();
  auto b = qelm::generate_desktop_token();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(std::regex_match(*a, std::regex("[0-9a-f]{16}"))) << *a;
  // Sixteen hex digits are 64 bits, so two equal tokens would mean the bytes are not being freshly
  // read.
  EXPECT_NE(*a, *b);
}

TEST(DesktopToken, FailsWhenTheDeviceRunsDryOrIsMissing) {
  char path[] = "/tmp/qelm-short-random-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only three bytes are in the file, so reading the eight a token needs comes up short and yields
  // the checked error message.
  ASSERT_EQ(write(fd, "abc", 3), 3);  // fewer than 8 bytes
  close(fd);
  auto short_read = qelm::generate_desktop_token(path);
  EXPECT_FALSE(short_read.has_value());
  EXPECT_EQ(short_read.error().message, "failed to fill whole buffer");
  unlink(path);
  EXPECT_FALSE(qelm::generate_desktop_token("/nonexistent/random").has_value());
}

TEST(DesktopUserAgent, IsTheFixedHeadTokenAndTail) {
  auto ua = qelm::desktop_user_agent("0123456789abcdef");
  EXPECT_EQ(ua,
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) QELMDesktop/0.1 "
            "qelmtok/0123456789abcdef Safari/605.1.15");
  // The length pins the whole string, so an extra or missing character anywhere fails even if the
  // text comparison were changed.
  EXPECT_EQ(ua.size(), 129u);
}

}  // namespace

namespace {

// huge is volatile so the request is made at run time with exactly this size, and the message must
// carry that size in decimal.
TEST(AllocationFailureDeathTest, EndsTheProcessWithTheRequestedSize) {
  // A size no machine can give: the process ends with the size on standard error.
  EXPECT_DEATH(
      {
        volatile std::size_t huge = std::size_t(1) << 62;
        char* p = new char[huge];
        p[0] = 1;
      },
      "memory allocation of 4611686018427387904 bytes failed");
}

}  // namespace
