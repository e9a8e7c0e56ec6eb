// Where the SIF readers take their bytes from: a file read with positioned reads, or a block of memory
// (tests and fuzzing). Both answer "how long are you" and "give me exactly these bytes".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/file.h"

namespace orv {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total size in bytes; nullopt when it cannot be told.
  virtual std::optional<std::uint64_t> Size() const = 0;
  // True only when exactly out.size() bytes were read at `offset`.
  virtual bool ReadExactAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::uint64_t> Size() const override { return bytes_.size(); }
  bool ReadExactAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const ReadOnlyFile& file) : file_(file) {}
  std::optional<std::uint64_t> Size() const override { return file_.Size(); }
  bool ReadExactAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    return file_.ReadExactAt(offset, out);
  }

 private:
  const ReadOnlyFile& file_;
};

}  // namespace orv
