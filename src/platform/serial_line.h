// A serial line opened by device path: exclusive, raw 8N1 at a chosen speed, with reads and writes that
// wait at most a given time. The shutter synchroniser talks through it; a simulator's pty works the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orv {

class SerialLine {
 public:
  SerialLine() = default;
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the device for reading and writing, refusing it when another process holds it (exclusive
  // terminal mode and an advisory lock), and sets it to raw 8N1 at `baud` without flow control.
  // On failure the line stays closed and `error` (when given) says why.
  bool Open(const std::string& device, int baud, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Waits at most `waitMs` for bytes to arrive, then reads what is there (at most buf.size()).
  // Returns the number of bytes read (0 when none came), or -1 when the line failed.
  long Read(std::span<std::uint8_t> buf, int waitMs);

  // Writes the bytes, giving up when the line takes none of them for `stallMs`. Returns the number written
  // (less than data.size() after a stall), or -1 when the line failed.
  long Write(std::span<const std::uint8_t> data, int stallMs);

  // Discards what is waiting in both directions.
  bool Purge();

  // Whether Open accepts this baud rate.
  static bool IsSupportedBaud(int baud);

 private:
  int fd_ = -1;
};

}  // namespace orv
