/*
 * Holds an image window's RGB pixels either in a zero-filled heap block or in a temporary file
 * opened read-write, and moves them into the window's bitmap. PrepareRgbBuffer picks the store
 * before each reconstruction: it probes whether a block of the full size can be had, then reuses
 * the memory buffer, calls AllocateMemory, or falls back to CreateFile with a time-stamped or
 * image-named file. AllocateMemory and CreateFile both release the old store only after the new
 * one exists, so a buffer owns at most one store. WriteRow, ReadAll and CopyRgbToBitmap use memory
 * when memory_ is set and the file otherwise.
 */
#include "colour/rgb_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <system_error>

#include "common/safe_size.h"
#include "platform/file.h"

namespace orv {
namespace {

// Bytes for lines x paddedSamples pixels of 3 bytes, for example 1024 x 768 gives 2,359,296.
// Negative dimensions give nullopt; otherwise the result is whatever CheckedProduct gives for the
// three factors.
std::optional<std::size_t> RgbSize(int paddedSamples, int lines) {
  if (paddedSamples < 0 || lines < 0) return std::nullopt;
  return CheckedProduct({static_cast<std::uint64_t>(paddedSamples), static_cast<std::uint64_t>(lines), 3});
}

}  // namespace

// CopyRgbToBitmap compares the window's table with this one to choose a plain copy over the
// per-byte lookup.
DisplayLut IdentityLut() {
  DisplayLut lut{};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    lut[i] = {v, v, v};
  }
  return lut;
}

std::string TimeStampedRgbFileName(const std::filesystem::path& imagePath, std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  // A time before the epoch gives a negative remainder, and adding 1000 keeps it in 0..999; for
  // example, -250 becomes 750.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
  return imagePath.stem().string() + "_" + stamp + std::string(kRgbFileExtension);
}

// Unlike the time-stamped name, this gives the same name on every call, so repeated fallbacks rely
// on CreateFile's counter to avoid clashes.
std::string FallbackRgbFileName(const std::filesystem::path& imagePath) {
  std::filesystem::path name = imagePath.filename();
  name.replace_extension(kRgbFileExtension);
  return name.string();
}

RgbBuffer::~RgbBuffer() { Release(); }

// The new object starts with fd_ at -1 and no memory, so the Release inside the assignment has
// nothing to free.
RgbBuffer::RgbBuffer(RgbBuffer&& other) noexcept { *this = std::move(other); }

RgbBuffer& RgbBuffer::operator=(RgbBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    memory_ = std::move(other.memory_);
    fd_ = other.fd_;
    fileName_ = std::move(other.fileName_);
    paddedSamples_ = other.paddedSamples_;
    lines_ = other.lines_;
    size_ = other.size_;
    // Leaving `other` with fd_ at -1 keeps its destructor from closing or deleting the file this
    // object now owns.
    other.fd_ = -1;
    other.fileName_.clear();
    other.paddedSamples_ = other.lines_ = 0;
    other.size_ = 0;
  }
  return *this;
}

void RgbBuffer::Release() {
  memory_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    // The file is deleted only when a descriptor was open, and a failed removal is ignored.
    std::filesystem::remove(fileName_, ec);
  }
  fileName_.clear();
  paddedSamples_ = lines_ = 0;
  size_ = 0;
}

bool RgbBuffer::AllocateMemory(int paddedSamples, int lines, std::size_t limit) {
  const std::optional<std::size_t> size = RgbSize(paddedSamples, lines);
  if (!size || *size > limit) return false;
  // The trailing () zero-fills the block, and nothrow turns a failed allocation into a null
  // pointer rather than an exception.
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[*size]());
  if (!block && *size > 0) return false;
  // Release runs only after the new block exists, so a refused size or a failed allocation keeps
  // the previous buffer intact.
  Release();
  memory_ = std::move(block);
  paddedSamples_ = paddedSamples;
  lines_ = lines;
  size_ = *size;
  return true;
}

std::string RgbBuffer::CreateFile(int paddedSamples, int lines, const std::filesystem::path& folder,
                                  std::string_view name) {
  const std::optional<std::size_t> size = RgbSize(paddedSamples, lines);
  std::filesystem::path path = folder / name;
  if (!size) return std::string(kNotEnoughSystemMemoryMessage);
  std::error_code ec;
  // A failure here is ignored; the open below reports it.
  std::filesystem::create_directories(folder, ec);
  int fd = -1;
  // Never write over a file that is already there (another window of the same image, or this buffer's
  // previous file made in the same millisecond, which is only deleted once the new one exists): take the
  // next free name.
  const std::filesystem::path stem = path.stem();
  // O_EXCL makes checking for existence and creating the file one step. Tries run name, name_1 …
  // name_999; the loop stops on success or on any error other than EEXIST. If all 1000 exist, the
  // message names the last path tried.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (attempt > 0) path = folder / (stem.string() + "_" + std::to_string(attempt) + std::string(kRgbFileExtension));
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) return std::string(kRgbFileCreateFailedText) + path.string();
  // The file is sized to the whole buffer up front, so positioned row writes can land in any
  // order.
  if (::ftruncate(fd, static_cast<off_t>(*size)) != 0) {
    ::close(fd);
    std::filesystem::remove(path, ec);
    return std::string(kRgbFileCreateFailedText) + path.string();
  }
  Release();
  fd_ = fd;
  fileName_ = path;
  paddedSamples_ = paddedSamples;
  lines_ = lines;
  size_ = *size;
  return {};
}

bool RgbBuffer::WriteRow(int line, std::span<const std::uint8_t> bytes) {
  if (line < 0 || line >= lines_ || bytes.size() != rowBytes()) return false;
  const std::size_t offset = static_cast<std::size_t>(line) * rowBytes();
  if (memory_) {
    std::memcpy(memory_.get() + offset, bytes.data(), bytes.size());
    return true;
  }
  return fd_ >= 0 && WriteFullyAt(fd_, offset, bytes);
}

bool RgbBuffer::ReadAll(std::span<std::uint8_t> out) const {
  if (out.size() < size_) return false;
  if (memory_) {
    std::memcpy(out.data(), memory_.get(), size_);
    return true;
  }
  // Only the first size() bytes of `out` are filled; a longer span is accepted.
  return fd_ >= 0 && ReadFullyAt(fd_, 0, out.first(size_)) == size_;
}

RgbBufferPrepared PrepareRgbBuffer(RgbBuffer& buffer, const RgbBufferRequest& request) {
  RgbBufferPrepared result;
  result.rgbOnDisk = request.rgbOnDisk;
  const int padded = PaddedSamples(request.samples);
  const std::optional<std::size_t> size = RgbSize(padded, request.lines);
  // Can a block of this size be had at all?
  bool probe = size.has_value() && *size <= request.limits.probe;
  if (probe) {
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[*size]);
    probe = block != nullptr || *size == 0;
  }
  if (!probe) {
    result.message = std::string(kNotEnoughSystemMemoryMessage);
    return result;
  }

  std::string name;
  if (result.rgbOnDisk) {
    name = TimeStampedRgbFileName(request.imagePath, std::chrono::system_clock::now());
  } else {
    // A reused buffer is not cleared, so it still holds the previous reconstruction's pixels.
    const bool reusable = !buffer.onDisk() && !buffer.memory().empty() && buffer.paddedSamples() == padded &&
                          buffer.lines() == request.lines;
    if (reusable || buffer.AllocateMemory(padded, request.lines, request.limits.buffer)) {
      result.ok = true;
      return result;
    }
    // Reported back so that the caller stays in disk mode from now on.
    result.rgbOnDisk = true;
    name = FallbackRgbFileName(request.imagePath);
  }
  result.message = buffer.CreateFile(padded, request.lines, request.temporaryFolder, name);
  result.ok = result.message.empty();
  return result;
}

bool CopyRgbToBitmap(const RgbBuffer& buffer, std::span<std::uint8_t> bitmap, const DisplayLut& lut) {
  if (bitmap.size() < buffer.size()) return false;
  // Disk mode copies the file's bytes unchanged; the lookup table applies only in memory mode.
  if (buffer.onDisk()) return buffer.ReadAll(bitmap);
  const std::span<const std::uint8_t> pixels = buffer.memory();
  if (lut == IdentityLut()) {
    std::memcpy(bitmap.data(), pixels.data(), pixels.size());
    return true;
  }
  // Whole pixels of three bytes, with each byte mapped through its own channel's column of the
  // table.
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    bitmap[i] = lut[pixels[i]][0];
    bitmap[i + 1] = lut[pixels[i + 1]][1];
    bitmap[i + 2] = lut[pixels[i + 2]][2];
  }
  return true;
}

}  // namespace orv
