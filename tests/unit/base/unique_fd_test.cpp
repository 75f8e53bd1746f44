#include "shell/base/unique_fd.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace {

using shell::UniqueFd;

// A pipe whose read end tells whether every copy of the write end is closed: the
// read then sees the end of the stream instead of "try again".
struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
    read_end = ends[0];
    write_end = ends[1];
  }
  ~Pipe() { ::close(read_end); }
  bool writer_closed() const {
    char buffer[64];
    ssize_t n;
    while ((n = ::read(read_end, buffer, sizeof buffer)) > 0) {
    }
    return n == 0;
  }
};

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhatItOwnsOnlyWhenTheLastOwnerGoes) {
  Pipe pipe;
  {
    UniqueFd first(pipe.write_end);
    UniqueFd second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(first.get(), -1);
    UniqueFd third;
    third = std::move(second);
    EXPECT_FALSE(second);
    ASSERT_TRUE(third);
    EXPECT_EQ(::write(third.get(), "x", 1), 1);
    EXPECT_FALSE(pipe.writer_closed());
  }
  EXPECT_TRUE(pipe.writer_closed());
}

TEST(UniqueFd, ResetAndMoveAssignmentCloseTheDescriptorTheyReplace) {
  Pipe old_by_reset, old_by_move, kept;
  UniqueFd owner(old_by_reset.write_end);
  owner.reset(kept.write_end);
  EXPECT_TRUE(old_by_reset.writer_closed());
  EXPECT_FALSE(kept.writer_closed());

  UniqueFd other(old_by_move.write_end);
  other = std::move(owner);
  EXPECT_TRUE(old_by_move.writer_closed());
  EXPECT_FALSE(kept.writer_closed());
  other.reset();
  EXPECT_FALSE(other);
  EXPECT_TRUE(kept.writer_closed());
}

TEST(UniqueFd, ReleaseHandsTheDescriptorOverOpenAndCloseReportsTheOutcome) {
  Pipe pipe;
  int raw = -1;
  {
    UniqueFd owner(pipe.write_end);
    raw = owner.release();
    EXPECT_FALSE(owner);
  }
  EXPECT_EQ(raw, pipe.write_end);
  EXPECT_TRUE(is_open(raw));

  UniqueFd owner(raw);
  EXPECT_TRUE(owner.close());
  EXPECT_FALSE(owner);
  EXPECT_FALSE(is_open(raw));
  // Nothing held: the close fails, as close(2) of a bad descriptor does.
  errno = 0;
  EXPECT_FALSE(owner.close());
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
