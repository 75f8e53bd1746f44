#include "shell/base/write_all.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

void on_alarm(int) {}

// A blocking pipe far smaller than what is written, read late, while a timer without
// SA_RESTART keeps interrupting the writer: every byte still arrives, in order.
TEST(WriteAll, GoesOnAfterShortAndInterruptedWrites) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  struct sigaction action {};
  action.sa_handler = on_alarm;  // no SA_RESTART: a blocked write returns early
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &before), 0);
  itimerval every_ms{{0, 1000}, {0, 1000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every_ms, nullptr), 0);

  std::string sent(4 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4096);
  std::string received;
  std::thread reader([&] {
    ::usleep(20000);  // the writer fills the pipe and blocks first
    char buffer[1000];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) != 0) {
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      else if (errno != EINTR) break;
    }
  });
  const bool written = shell::write_all(ends[1], sent);
  ::close(ends[1]);
  reader.join();
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
  ::close(ends[0]);

  EXPECT_TRUE(written);
  EXPECT_TRUE(received == sent) << "received " << received.size() << " of " << sent.size() << " bytes";
}

TEST(WriteAll, AFailedWriteSaysWhy) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const auto old = ::signal(SIGPIPE, SIG_IGN);
  errno = 0;
  EXPECT_FALSE(shell::write_all(ends[1], std::string_view("no reader")));
  EXPECT_EQ(errno, EPIPE);
  ::signal(SIGPIPE, old);
  ::close(ends[1]);
  EXPECT_TRUE(shell::write_all(ends[1], std::string_view()));  // nothing to write is no write at all
}

}  // namespace
