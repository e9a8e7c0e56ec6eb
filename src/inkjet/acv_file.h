// Photoshop curve files (".acv"): 6 + 4N bytes of big-endian 16-bit values: the file version, one curve, its
// point count N, then output and input of each point.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inkjet/curves.h"

namespace orv {

inline constexpr std::string_view kAcvExtension = ".acv";
inline constexpr int kDefaultPhotoshopVersion = 4;

std::vector<std::uint8_t> AcvBytes(std::uint8_t version, std::span<const PSControlPoint> points);
// ".acv" appended when the chosen name has no extension.
std::filesystem::path AcvSavePath(const std::filesystem::path& chosen);
bool WriteAcvFile(const std::filesystem::path& path, std::uint8_t version, std::span<const PSControlPoint> points,
                  std::string* error = nullptr);

}  // namespace orv
