#include "image/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "platform/file.h"

namespace orv {

std::filesystem::path WithExtension(const std::filesystem::path& chosen, std::string_view extension) {
  std::filesystem::path name = chosen;
  name.replace_extension(std::filesystem::path(extension));
  return name;
}

std::string CannotCreateMessage(const std::filesystem::path& target) { return "Cannot create file " + target.string(); }

std::optional<StagedFile> StagedFile::Create(const std::filesystem::path& target) {
  if (target.empty() || !target.has_filename()) return std::nullopt;
  std::string temp = target.string() + ".XXXXXX";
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
  other.fd_ = -1;
  other.temp_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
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
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool StagedFile::Finish() {
  if (fd_ < 0) return finished_;
  bool ok = ::fsync(fd_) == 0;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  finished_ = ok;
  return ok;
}

bool StagedFile::Publish() {
  if (!finished_ || temp_.empty()) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  temp_.clear();
  return true;
}

CopyOutcome CopyFileStaged(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto source = ReadOnlyFile::Open(from);
  if (!source) return CopyOutcome::kCannotRead;
  source->AdviseSequential();
  auto staged = StagedFile::Create(to);
  if (!staged) return CopyOutcome::kCannotCreate;
  constexpr std::size_t kBlock = std::size_t{4} << 20;
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
  std::uint64_t offset = 0;
  for (;;) {
    const auto n = source->ReadAt(offset, {block.get(), kBlock});
    if (!n) return CopyOutcome::kCannotRead;
    if (*n == 0) break;
    if (!WriteFully(staged->fd(), {block.get(), *n})) return CopyOutcome::kWriteFailed;
    offset += *n;
    if (*n < kBlock) break;
  }
  return staged->Commit() ? CopyOutcome::kCopied : CopyOutcome::kWriteFailed;
}

ExportResult WriteWholeFileStaged(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  ExportResult result;
  auto staged = StagedFile::Create(target);
  if (!staged) {
    result.message = CannotCreateMessage(target);
  } else if (!WriteFully(staged->fd(), bytes) || !staged->Commit()) {
    result.message = kDataNotSavedText;
  } else {
    result.ok = true;
    result.files.push_back(target);
  }
  return result;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace orv
