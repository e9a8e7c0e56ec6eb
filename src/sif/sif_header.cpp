/*
 * Converts a SifHeader to and from the 280-byte little-endian image that a version 1.6 file stores
 * after its magic, and reads and writes its length-prefixed text fields. ToBytes and FromBytes use
 * the same offset table, so a header read and written back matches byte for byte. The name,
 * comments and both reserved areas are copied as raw bytes rather than rebuilt from their text.
 */
#include "sif/sif_header.h"

#include <algorithm>

#include "common/le_io.h"

namespace orv {
namespace {
// Byte offsets of each field in the 280-byte image; ToBytes and FromBytes must both follow this
// one table.
constexpr std::size_t kOffName = 0;
constexpr std::size_t kOffReservedAfterName = 12;
constexpr std::size_t kOffAcquiredAt = 16;
constexpr std::size_t kOffLines = 24;
constexpr std::size_t kOffSamples = 26;
constexpr std::size_t kOffWidthMm = 28;
constexpr std::size_t kOffLengthMm = 32;
constexpr std::size_t kOffComments = 36;
constexpr std::size_t kOffBands = 140;
constexpr std::size_t kOffDataType = 144;
constexpr std::size_t kOffOnDisk = 148;
constexpr std::size_t kOffReserved = 152;
// 36 + 104 = 140 and 152 + 128 = 280, so the fields tile the image with no gap or overlap.
static_assert(kOffComments + SifHeader::kCommentsFieldSize == kOffBands);
static_assert(kOffReserved + SifHeader::kReservedTailSize == SifHeader::kSize);
// The f64 and f32 fields take exactly 8 and 4 bytes at their offsets.
static_assert(sizeof(double) == 8 && sizeof(float) == 4);
}  // namespace

std::string SifHeader::name() const { return GetPString(nameField, 0, kNameFieldSize); }

std::string SifHeader::comments() const { return GetPString(commentsField, 0, kCommentsFieldSize); }

void SifHeader::SetName(std::string_view text) { PutPString(nameField, 0, kNameFieldSize, text, kNameMaxChars); }

void SifHeader::SetComments(std::string_view text) {
  PutPString(commentsField, 0, kCommentsFieldSize, text, kCommentsMaxChars);
}

std::array<std::uint8_t, SifHeader::kSize> SifHeader::ToBytes() const {
  // The array starts zeroed, but every one of the 280 bytes is then written from a field.
  std::array<std::uint8_t, kSize> out{};
  std::span<std::uint8_t> b(out);
  std::copy(nameField.begin(), nameField.end(), out.begin() + kOffName);
  std::copy(reservedAfterName.begin(), reservedAfterName.end(), out.begin() + kOffReservedAfterName);
  PutLE(b, kOffAcquiredAt, acquiredAt);
  PutLE(b, kOffLines, lines);
  PutLE(b, kOffSamples, samples);
  PutLE(b, kOffWidthMm, widthMm);
  PutLE(b, kOffLengthMm, lengthMm);
  std::copy(commentsField.begin(), commentsField.end(), out.begin() + kOffComments);
  PutLE(b, kOffBands, bands);
  PutLE(b, kOffDataType, dataType);
  PutLE(b, kOffOnDisk, onDisk);
  std::copy(reserved.begin(), reserved.end(), out.begin() + kOffReserved);
  return out;
}

SifHeader SifHeader::FromBytes(std::span<const std::uint8_t> b) {
  SifHeader h;
  // A span shorter than 280 bytes yields a default header (all zero, counts data type) instead of
  // reading past its end.
  if (b.size() < kSize) return h;
  std::copy_n(b.begin() + kOffName, kNameFieldSize, h.nameField.begin());
  std::copy_n(b.begin() + kOffReservedAfterName, h.reservedAfterName.size(), h.reservedAfterName.begin());
  h.acquiredAt = GetLE<double>(b, kOffAcquiredAt);
  h.lines = GetLE<std::uint16_t>(b, kOffLines);
  h.samples = GetLE<std::uint16_t>(b, kOffSamples);
  h.widthMm = GetLE<float>(b, kOffWidthMm);
  h.lengthMm = GetLE<float>(b, kOffLengthMm);
  std::copy_n(b.begin() + kOffComments, kCommentsFieldSize, h.commentsField.begin());
  h.bands = GetLE<std::int32_t>(b, kOffBands);
  h.dataType = GetLE<std::int32_t>(b, kOffDataType);
  h.onDisk = GetLE<std::int32_t>(b, kOffOnDisk);
  std::copy_n(b.begin() + kOffReserved, kReservedTailSize, h.reserved.begin());
  return h;
}

}  // namespace orv
