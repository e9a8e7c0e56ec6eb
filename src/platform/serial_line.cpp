/*
 * Drives one serial device through a raw file descriptor that is non-blocking, with poll doing all
 * the waiting. Open must succeed before Read, Write or Purge do anything; each of them returns -1
 * or false while fd_ is -1. Open checks the speed, takes the device exclusively, sets raw 8N1 and
 * stores the descriptor only when every step worked. Read and Write measure their time limits with
 * a monotonic millisecond clock, so changes of the wall clock do not stretch or cut them.
 */
#include "platform/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace orv {
namespace {

struct BaudEntry {
  int baud;
  speed_t speed;
};
// Maps the accepted integer rates to termios speed constants; a rate not listed here is refused by
// Open and IsSupportedBaud alike.
constexpr BaudEntry kBauds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800},
    {500000, B500000}, {921600, B921600}, {1000000, B1000000}, {2000000, B2000000},
};

bool SpeedFor(int baud, speed_t& speed) {
  for (const BaudEntry& e : kBauds) {
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

SerialLine::~SerialLine() { Close(); }

bool SerialLine::IsSupportedBaud(int baud) {
  speed_t s;
  return SpeedFor(baud, s);
}

bool SerialLine::Open(const std::string& device, int baud, std::string* error) {
  // Closing first means a reopen releases the previous device even when the new open then fails.
  Close();
  speed_t speed;
  if (!SpeedFor(baud, speed)) {
    SetError(error, "unsupported baud rate " + std::to_string(baud));
    return false;
  }
  // O_NONBLOCK lets open return without waiting for modem lines and keeps read and write from
  // blocking.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, device + ": " + std::strerror(errno));
    return false;
  }
  // Every failure after the open goes through here, so the descriptor is closed and fd_ stays -1.
  auto fail = [&](const std::string& what) {
    SetError(error, device + ": " + what);
    ::close(fd);
    return false;
  };
  if (!::isatty(fd)) return fail("not a serial line");
  // The advisory lock keeps out other processes that ask politely; exclusive mode refuses later opens.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("in use by another program");
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(std::string("exclusive mode refused: ") + std::strerror(errno));
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return fail(std::string("cannot read line settings: ") + std::strerror(errno));
  ::cfmakeraw(&tio);
  // 8 data bits, no parity, one stop bit, no RTS/CTS; CLOCAL ignores modem control lines and CREAD
  // turns the receiver on.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With VMIN and VTIME at zero a read returns at once with whatever is buffered.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
    return fail(std::string("cannot set line settings: ") + std::strerror(errno));
  }
  ::tcflush(fd, TCIOFLUSH);
  // The descriptor is kept only after the settings took and the flush dropped bytes queued before
  // them.
  fd_ = fd;
  return true;
}

void SerialLine::Close() {
  // Exclusive mode is cleared before the close.
  if (fd_ >= 0) {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
}

long SerialLine::Read(std::span<std::uint8_t> buf, int waitMs) {
  if (fd_ < 0) return -1;
  if (buf.empty()) return 0;
  pollfd p{fd_, POLLIN, 0};
  // The deadline is fixed once, so retries after EINTR or EAGAIN do not extend the total wait; a
  // waitMs of zero or less polls once without waiting.
  const std::int64_t deadline = NowMs() + (waitMs > 0 ? waitMs : 0);
  for (;;) {
    const std::int64_t left = deadline - NowMs();
    const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) return 0;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0) return -1;
    const ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (NowMs() >= deadline) return 0;
      continue;
    }
    // A hang-up (the far end of a pty went away) reads as 0 or EIO: no bytes, and no waiting in a busy loop.
    if ((p.revents & POLLHUP) != 0 || n == 0 || errno == EIO) {
      const std::int64_t rest = deadline - NowMs();
      // Sleeps in slices of at most 10 ms until the deadline passes, then reports 0 bytes.
      if (rest > 0) ::poll(nullptr, 0, static_cast<int>(rest < 10 ? rest : 10));
      if (NowMs() >= deadline) return 0;
      continue;
    }
    return -1;
  }
}

long SerialLine::Write(std::span<const std::uint8_t> data, int stallMs) {
  if (fd_ < 0) return -1;
  std::size_t done = 0;
  // The stall clock restarts on every accepted chunk, so only a pause of stallMs without progress
  // ends the write; e.g. 100 of 300 bytes taken and then nothing for stallMs returns 100.
  std::int64_t lastProgress = NowMs();
  while (done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      lastProgress = NowMs();
      continue;
    }
    // A hard error after some bytes went out reports the count written; -1 only when none did.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return done > 0 ? static_cast<long>(done) : -1;
    const std::int64_t left = lastProgress + stallMs - NowMs();
    if (left <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return static_cast<long>(done);
}

bool SerialLine::Purge() { return fd_ >= 0 && ::tcflush(fd_, TCIOFLUSH) == 0; }

}  // namespace orv
