/*
 * Loops over POSIX reads and writes until the whole buffer is done, retrying on EINTR. Also
 * provides a move-only file handle that opens only regular files, read-only, and closes its
 * descriptor on Close or destruction. ReadAt may return fewer bytes than asked at end of file, and
 * ReadExactAt turns that case into false.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orv {

// Stops when out is full, at end of file (n == 0) or on an error. The count is returned so that a
// short read at end of file can be told apart from a failure. Example: 100 bytes asked at offset
// 950 of a 1000-byte file returns 50.
std::optional<std::size_t> ReadFullyAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// A write that returns 0 is treated as failure, so the loop cannot spin forever without progress.
bool WriteFully(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFullyAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

// The source is left holding -1, so its destructor and Close do nothing.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Without this guard, a self-move would close the descriptor and then take -1 from itself.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::filesystem::path& path) {
  // Non-blocking open, so that a named pipe or a device cannot hang the caller before it is refused.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK is needed only for the open itself. It is cleared once the file is known to be
  // regular, so later reads behave normally.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return ReadOnlyFile(fd);
}

std::optional<std::uint64_t> ReadOnlyFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::size_t> ReadOnlyFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (fd_ < 0) return std::nullopt;
  return ReadFullyAt(fd_, offset, out);
}

bool ReadOnlyFile::ReadExactAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  auto n = ReadAt(offset, out);
  return n && *n == out.size();
}

void ReadOnlyFile::AdviseSequential() const {
  // The hint covers the whole file, since a length of 0 means up to the end. Its result is ignored
  // because it is only advice.
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace orv
