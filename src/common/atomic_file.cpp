#include "common/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"

namespace orv {

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> one[1] = {bytes};
  return WriteFileAtomically(path, one);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::span<const std::uint8_t>> pieces) {
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  int error = 0;
  for (const auto& piece : pieces) {
    if (!WriteFully(fd, piece)) {
      ok = false;
      break;
    }
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (!ok) error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    errno = error;  // why it failed, not what the clean-up did
  }
  return ok;
}

std::optional<std::vector<std::uint8_t>> ReadFilePrefix(const std::filesystem::path& path, std::size_t maxBytes) {
  auto file = ReadOnlyFile::Open(path);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> data(maxBytes);
  auto n = file->ReadAt(0, data);
  if (!n) return std::nullopt;
  data.resize(*n);
  return data;
}

}  // namespace orv
