// The 280-byte header of a spectral image file and of every open image, and the file version codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// Version codes returned by the readers, one per file magic.
enum SifVersion : int {
  kSifVersion10 = 10,  // "QX1.0.MD": old 136-byte header, only the header is readable
  kSifVersion12 = 12,  // "QX1.2.MD": old 136-byte header, only the header is readable
  kSifVersion14 = 14,  // "QX1.4.MD": packed 136-byte header, 121 bands
  kSifVersion15 = 15,  // "QX1.5.MD": packed 140-byte header with the band count
  kSifVersion16 = 16,  // "QX1.6.MD": the 280-byte SifHeader as is
};

// The header. Its byte image (ToBytes/FromBytes) is exactly the 280 bytes a version 1.6 file stores:
//   0 name (12, length-prefixed)   12 reserved (4)   16 acquiredAt (f64)   24 lines (u16)   26 samples (u16)
//   28 widthMm (f32)   32 lengthMm (f32)   36 comments (104, length-prefixed)   140 bands (i32)
//   144 dataType (i32)   148 onDisk (i32)   152 reserved (128)
// The name and comments fields and both reserved areas are kept as raw bytes so that a header read from a
// file and written back is the same byte for byte, whatever padding the writing program left.
struct SifHeader {
  static constexpr std::size_t kSize = 280;
  static constexpr std::size_t kNameFieldSize = 12;
  static constexpr std::size_t kNameMaxChars = 10;
  static constexpr std::size_t kCommentsFieldSize = 104;
  static constexpr std::size_t kCommentsMaxChars = 100;
  static constexpr std::size_t kReservedTailSize = 128;

  static constexpr std::int32_t kDataCounts = 0;  // spectral cube of u16 detector counts
  static constexpr std::int32_t kDataLab = 1;     // three float32 L*, a*, b* per pixel

  std::array<std::uint8_t, kNameFieldSize> nameField{};
  std::array<std::uint8_t, 4> reservedAfterName{};
  double acquiredAt = 0.0;  // days since 30 December 1899; the fraction is the time of day
  std::uint16_t lines = 0;
  std::uint16_t samples = 0;
  float widthMm = 0.0f;   // physical extent of a line (the samples direction)
  float lengthMm = 0.0f;  // physical extent across lines
  std::array<std::uint8_t, kCommentsFieldSize> commentsField{};
  std::int32_t bands = 0;
  std::int32_t dataType = kDataCounts;
  std::int32_t onDisk = 0;  // nonzero: pixels are read from the file on demand, the image data is not loaded
  std::array<std::uint8_t, kReservedTailSize> reserved{};

  // The stored text (the length byte is clamped to the field, so a hostile length never reads past it).
  std::string name() const;
  std::string comments() const;
  // Store at most 10 (name) or 100 (comments) characters; the rest of the field is zero-filled.
  void SetName(std::string_view text);
  void SetComments(std::string_view text);

  std::array<std::uint8_t, kSize> ToBytes() const;
  // `bytes` must hold at least kSize bytes.
  static SifHeader FromBytes(std::span<const std::uint8_t> bytes);

  friend bool operator==(const SifHeader&, const SifHeader&) = default;
};

}  // namespace orv
