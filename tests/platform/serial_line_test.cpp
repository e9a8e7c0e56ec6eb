#include "platform/serial_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

// The controlling side of a pty; the line under test opens the other side by its path.
struct Pty {
  int master = -1;
  std::string path;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) path = ::ptsname(master);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
};

long ElapsedMs(std::chrono::steady_clock::time_point t0) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

TEST(SerialLine, RawBytesBothWaysWithTimeouts) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  SerialLine line;
  std::string error;
  ASSERT_TRUE(line.Open(pty.path, 115200, &error)) << error;

  // Raw: every byte value passes unchanged, including the ones a cooked terminal would act on.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(line.Write(all, 10), 256);
  std::vector<std::uint8_t> got;
  std::uint8_t buf[512];
  while (got.size() < all.size()) {
    const ssize_t n = ::read(pty.master, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, all);

  ASSERT_EQ(::write(pty.master, all.data(), all.size()), 256);
  got.clear();
  while (got.size() < all.size()) {
    const long n = line.Read(buf, 200);
    ASSERT_GT(n, 0);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, all);

  // Nothing to read: the wait is kept, not more.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(line.Read(buf, 60), 0);
  const long waited = ElapsedMs(t0);
  EXPECT_GE(waited, 55);
  EXPECT_LT(waited, 500);

  // Purge drops what was waiting.
  const std::uint8_t stale[] = {1, 2, 3};
  ASSERT_EQ(::write(pty.master, stale, 3), 3);
  ::usleep(20000);
  EXPECT_TRUE(line.Purge());
  EXPECT_EQ(line.Read(buf, 20), 0);
}

TEST(SerialLine, RefusesWhatItCannotUse) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  SerialLine first;
  ASSERT_TRUE(first.Open(pty.path, 9600));
  SerialLine second;
  std::string error;
  EXPECT_FALSE(second.Open(pty.path, 9600, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_TRUE(second.Open(pty.path, 9600, &error)) << error;

  SerialLine other;
  EXPECT_FALSE(other.Open("/dev/null", 9600, &error));
  EXPECT_NE(error.find("not a serial line"), std::string::npos);
  EXPECT_FALSE(other.Open("/nonexistent/tty", 9600, &error));
  EXPECT_FALSE(other.Open(pty.path, 12345, &error));
  EXPECT_NE(error.find("baud"), std::string::npos);
  std::uint8_t b[4];
  EXPECT_EQ(other.Read(b, 1), -1);
  EXPECT_EQ(other.Write(b, 1), -1);
  EXPECT_FALSE(other.Purge());
}

TEST(SerialLine, WriteStopsWhenThePeerTakesNothing) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  SerialLine line;
  ASSERT_TRUE(line.Open(pty.path, 115200));
  // Nobody reads the master: the pty's buffers fill and the write gives up after the stall time.
  std::vector<std::uint8_t> big(1 << 20, 0x55);
  auto t0 = std::chrono::steady_clock::now();
  const long n = line.Write(big, 50);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, static_cast<long>(big.size()));
  EXPECT_LT(ElapsedMs(t0), 2000);
}

}  // namespace
}  // namespace orv
