// Little-endian reading and writing of fixed binary layouts, field by field at explicit offsets.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace orv {

static_assert(std::endian::native == std::endian::little, "the record layouts assume a little-endian host");

template <typename T>
inline T GetLE(std::span<const std::uint8_t> bytes, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

template <typename T>
inline void PutLE(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// A length-prefixed string field: one length byte, then the characters, then padding. The length byte is
// clamped to the field, so a hostile length never reads past it.
inline std::string GetPString(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t fieldSize) {
  if (fieldSize == 0) return {};
  std::size_t len = bytes[offset];
  if (len > fieldSize - 1) len = fieldSize - 1;
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), len);
}

// Writes the string (cut to maxChars and to the field) and zero-fills the rest of the field.
inline void PutPString(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t fieldSize, std::string_view text,
                       std::size_t maxChars = 255) {
  if (fieldSize == 0) return;
  std::size_t len = text.size();
  if (len > maxChars) len = maxChars;
  if (len > fieldSize - 1) len = fieldSize - 1;
  if (len > 255) len = 255;
  std::memset(bytes.data() + offset, 0, fieldSize);
  bytes[offset] = static_cast<std::uint8_t>(len);
  std::memcpy(bytes.data() + offset + 1, text.data(), len);
}

}  // namespace orv
