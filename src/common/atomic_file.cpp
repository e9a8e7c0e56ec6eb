/*
 * Stages whole-file writes in a temporary file beside the target, then flushes it, closes it and
 * renames it over the target. A StagedFile owns the descriptor and the temporary name. The order
 * of calls is Create, writes through fd(), then Finish and Publish (together, Commit). Discard,
 * the destructor and move assignment remove any file that was not published. WriteFileAtomically
 * runs that sequence and discards on any failed write while keeping errno; ReadFilePrefix reads
 * the head of a file.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"

namespace orv {

namespace {
// Runs a clean-up and returns false with errno still telling why the write failed, not what the clean-up did.
template <class F>
bool PreservingErrno(F cleanUp) {
  const int error = errno;
  cleanUp();
  errno = error;
  return false;
}
}  // namespace

std::optional<StagedFile> StagedFile::Create(const std::filesystem::path& target) {
  // A path ending in a separator has no file name to stage a sibling for, so nothing is created.
  if (target.empty() || !target.has_filename()) return std::nullopt;
  std::string temp = target.string() + ".XXXXXX";
  // mkostemp replaces the six X's of temp in place, so temp then holds the real temporary name;
  // O_CLOEXEC keeps the descriptor out of child processes.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::fchmod(fd, 0644);
  StagedFile f;
  f.target_ = target;
  f.temp_ = temp;
  f.fd_ = fd;
  return f;
}

StagedFile::~StagedFile() { Discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_), finished_(other.finished_) {
  // The moved-from object keeps neither descriptor nor name, so its destructor's Discard cannot
  // close or unlink the file now owned here.
  other.fd_ = -1;
  other.temp_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    // Releases this object's own temporary file before taking over the other's.
    Discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = other.fd_;
    finished_ = other.finished_;
    other.fd_ = -1;
    other.temp_.clear();
  }
  return *this;
}

void StagedFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Publish empties temp_, so a published file is never unlinked here.
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool StagedFile::Finish() {
  // A repeated Finish returns the first result without touching the closed descriptor.
  if (fd_ < 0) return finished_;
  bool ok = ::fsync(fd_) == 0;
  // The descriptor is given up even when fsync or close fails; finished_ then stays false, and
  // Publish refuses.
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  finished_ = ok;
  return ok;
}

bool StagedFile::Publish() {
  if (!finished_ || temp_.empty()) return false;
  // On failure temp_ is kept, so Discard or the destructor still removes the temporary file.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  temp_.clear();
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> one[1] = {bytes};
  return WriteFileAtomically(path, one);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::span<const std::uint8_t>> pieces) {
  auto staged = StagedFile::Create(path);
  if (!staged) return false;
  for (const auto& piece : pieces) {
    // Discard's close and unlink may change errno; PreservingErrno puts back the value the failed
    // write left.
    if (!WriteFully(staged->fd(), piece)) return PreservingErrno([&] { staged->Discard(); });
  }
  if (!staged->Commit()) return PreservingErrno([&] { staged->Discard(); });
  return true;
}

std::optional<std::vector<std::uint8_t>> ReadFilePrefix(const std::filesystem::path& path, std::size_t maxBytes) {
  auto file = ReadOnlyFile::Open(path);
  if (!file) return std::nullopt;
  // The buffer is sized to maxBytes and cut to the count ReadAt reports, so a shorter file gives
  // fewer bytes.
  std::vector<std::uint8_t> data(maxBytes);
  auto n = file->ReadAt(0, data);
  if (!n) return std::nullopt;
  data.resize(*n);
  return data;
}

}  // namespace orv
