// Whole-file writes that never leave a half-written file under the real name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv {

// A temporary file "<target>.XXXXXX" opened for writing. Commit = Finish (flush to disk, close) + Publish
// (rename over the target); a file that is destroyed before it is published is removed.
class StagedFile {
 public:
  // nullopt when the temporary file cannot be created (a missing or read-only folder, for example).
  static std::optional<StagedFile> Create(const std::filesystem::path& target);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& tempPath() const { return temp_; }
  const std::filesystem::path& target() const { return target_; }

  // Everything written is on disk and the descriptor is closed; false on any error.
  bool Finish();
  // Renames the finished file over the target; false (temporary file kept for the destructor) on error.
  bool Publish();
  bool Commit() { return Finish() && Publish(); }
  // Removes the temporary file now.
  void Discard();

 private:
  StagedFile() = default;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool finished_ = false;
};

// Writes the bytes to a temporary file beside `path`, flushes it and renames it over `path`.
// On failure the previous file (if any) is untouched and the temporary file is removed.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// The same for a file given in pieces, written one after the other. On failure errno tells why.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::span<const std::uint8_t>> pieces);

// Reads at most `maxBytes` bytes of a file; nullopt when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadFilePrefix(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace orv
