// The RGB buffer of an image window: lines x paddedSamples pixels of three bytes (blue, green, red), row after
// row, held in memory or, when memory is short or the user asks for it, in a temporary file. Reconstruction
// writes it; the window copies it into its top-down 24-bit bitmap of the same geometry.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::string_view kNotEnoughSystemMemoryMessage = "Not enough System Memory!";
// Followed by the file's path.
inline constexpr std::string_view kRgbFileCreateFailedText = "Cannot create the temporary RGB file ";
inline constexpr std::string_view kRgbFileWriteFailedText = "Cannot write the temporary RGB file ";
inline constexpr std::string_view kRgbFileReadFailedText = "Cannot read the temporary RGB file ";
inline constexpr std::string_view kRgbFileExtension = ".rgb";

// Samples rounded up to a multiple of 4, so that a bitmap row of paddedSamples * 3 bytes needs no padding.
inline int PaddedSamples(int samples) { return (samples + 3) / 4 * 4; }

// Per-channel lookup applied when the memory buffer is copied into the bitmap: byte c of a pixel (blue 0,
// green 1, red 2) becomes lut[value][c].
using DisplayLut = std::array<std::array<std::uint8_t, 3>, 256>;
DisplayLut IdentityLut();

// Name of the time-stamped file of a disk-mode reconstruction: the image file's name without its extension,
// "_", the local time as yyyymmddhhnnsszzz (zzz milliseconds), ".rgb".
std::string TimeStampedRgbFileName(const std::filesystem::path& imagePath, std::chrono::system_clock::time_point when);
// Name of the file used when memory runs out: the image file's name with its extension changed to ".rgb".
std::string FallbackRgbFileName(const std::filesystem::path& imagePath);

class RgbBuffer {
 public:
  RgbBuffer() = default;
  ~RgbBuffer();  // releases the memory, or closes and deletes the temporary file
  RgbBuffer(RgbBuffer&& other) noexcept;
  RgbBuffer& operator=(RgbBuffer&& other) noexcept;
  RgbBuffer(const RgbBuffer&) = delete;
  RgbBuffer& operator=(const RgbBuffer&) = delete;

  bool empty() const { return size_ == 0; }
  bool onDisk() const { return fd_ >= 0; }
  // The temporary file of disk mode (empty in memory mode).
  const std::filesystem::path& fileName() const { return fileName_; }
  int paddedSamples() const { return paddedSamples_; }
  int lines() const { return lines_; }
  std::size_t rowBytes() const { return static_cast<std::size_t>(paddedSamples_) * 3; }
  std::size_t size() const { return size_; }
  // The pixels in memory mode; empty in disk mode.
  std::span<const std::uint8_t> memory() const { return {memory_.get(), memory_ ? size_ : 0}; }
  std::uint8_t* row(int line) { return memory_.get() + static_cast<std::size_t>(line) * rowBytes(); }

  // Stores one row (rowBytes() bytes) at `line`. Rows are disjoint, so workers may store rows at once without
  // a lock: in memory they are plain copies, on disk positioned writes.
  bool WriteRow(int line, std::span<const std::uint8_t> bytes);
  // Everything, row after row, into `out` (size() bytes).
  bool ReadAll(std::span<std::uint8_t> out) const;

  // Frees the memory, or closes and deletes the file, and forgets the geometry.
  void Release();

  // Memory buffer, zero-filled. False when it cannot be had (or is larger than `limit`).
  bool AllocateMemory(int paddedSamples, int lines, std::size_t limit);
  // A new file for lines x paddedSamples pixels in `folder` (created when missing), named `name`. An existing
  // file of that name belongs to someone else: a counter is put before the extension instead of overwriting
  // it. Once the new file exists, the previous buffer, memory or file, is released. Empty on success, else
  // the message (the previous buffer is then kept).
  std::string CreateFile(int paddedSamples, int lines, const std::filesystem::path& folder, std::string_view name);

 private:
  std::unique_ptr<std::uint8_t[]> memory_;
  int fd_ = -1;
  std::filesystem::path fileName_;
  int paddedSamples_ = 0;
  int lines_ = 0;
  std::size_t size_ = 0;
};

// Test seams for memory that runs out: sizes above these count as failed allocations. The workstation keeps
// the defaults.
struct RgbAllocationLimits {
  std::size_t probe = std::numeric_limits<std::size_t>::max();
  std::size_t buffer = std::numeric_limits<std::size_t>::max();
};

struct RgbBufferRequest {
  int samples = 0;
  int lines = 0;
  bool rgbOnDisk = false;                 // the window's disk mode
  std::filesystem::path temporaryFolder;  // where disk-mode files go
  std::filesystem::path imagePath;        // the image's file: the temporary files are named after it
  RgbAllocationLimits limits;
};

struct RgbBufferPrepared {
  bool ok = false;
  bool rgbOnDisk = false;  // the disk mode after preparing: set when memory ran out (it stays set)
  std::string message;     // why it failed; kNotEnoughSystemMemoryMessage when even a probe fails
};

// Gets the buffer ready for a reconstruction. First checks that a block of the RGB size can be had at all
// (else kNotEnoughSystemMemoryMessage). In disk mode every reconstruction gets a new time-stamped file, and
// the previous one is deleted. In memory mode an existing buffer of the same geometry is reused, else a
// zero-filled one is allocated; if that fails the window falls back to disk mode for good, with a file named
// after the image.
RgbBufferPrepared PrepareRgbBuffer(RgbBuffer& buffer, const RgbBufferRequest& request);

// The buffer into the window's bitmap (size() bytes, top-down rows of paddedSamples pixels): in memory mode
// through the lookup, in disk mode read straight from the file. False when the bitmap is too small or the
// file cannot be read.
bool CopyRgbToBitmap(const RgbBuffer& buffer, std::span<std::uint8_t> bitmap, const DisplayLut& lut);

}  // namespace orv
