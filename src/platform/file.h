// Files opened for reading with positioned reads: no shared file position, so any number of threads may
// read one handle at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace orv {

// Whole transfers on a file descriptor, retrying short and interrupted calls.
// Reads at `offset` until `out` is full or the file ends; the bytes read, or nullopt on an I/O error.
std::optional<std::size_t> ReadFullyAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out);
// True only when every byte was written (at the file position, or at `offset`).
bool WriteFully(int fd, std::span<const std::uint8_t> bytes);
bool WriteFullyAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // nullopt when the path cannot be opened for reading or is not a regular file (a folder, a pipe, a device).
  static std::optional<ReadOnlyFile> Open(const std::filesystem::path& path);

  bool IsOpen() const { return fd_ >= 0; }
  // Size at the time of the call; nullopt on error.
  std::optional<std::uint64_t> Size() const;
  // Reads up to out.size() bytes at `offset`, retrying short reads; returns the bytes read (fewer only at the
  // end of the file), or nullopt on an I/O error.
  std::optional<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // True only when exactly out.size() bytes were read.
  bool ReadExactAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Hint that the file will be read from start to end.
  void AdviseSequential() const;
  void Close();

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace orv
