// The persistent user settings ("settings"), the five most recent files ("recentfiles") and the run-time values
// copied from the settings at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orv {

inline constexpr const char* kSettingsFileName = "settings";
inline constexpr const char* kRecentFilesFileName = "recentfiles";

// The user's choices, stored as an 872-byte little-endian record. Field offsets are those of the file; bytes
// between fields are padding and written as zero.
struct SettingsRecord {
  static constexpr std::size_t kSize = 872;

  float startOffsetMm = 0;          // 0   "Start Offset:", stored as a whole number
  float xAxisMm = 0;                // 4   "X Axis:"
  std::int32_t framesForBlack = 0;  // 8
  std::int32_t framesForWhite = 0;  // 12
  bool showColourValues = false;    // 16  "Show color values"
  double plotMin = 0;               // 24  reflectance plot range
  double plotMax = 0;               // 32
  std::string illuminantFile;       // 40  length-prefixed, 256 bytes
  std::string observerFile;         // 296 length-prefixed, 256 bytes
  bool stretch = false;             // 552
  bool show3dLab = false;           // 553
  float sensorWidthMm = 0;          // 556
  float slitWidthUm = 0;            // 560
  float frameRate = 0;              // 564
  std::int32_t resolutionPx = 0;    // 568
  bool squarePixel = false;         // 572 speed type "Square Pixel" (else "No Overlap")
  std::int32_t lampMinutes = 0;     // 576
  std::uint16_t virtualWhite = 0;   // 580
  std::int32_t motorXPort = 0;      // 584 1 = first serial port
  std::int32_t motorYPort = 0;      // 588 port of the motors and the filter wheel
  bool moveWhite = false;           // 592
  std::int32_t colorimetricSampling = 0;  // 596 61 (5 nm) or 31 (10 nm)
  std::uint8_t pixelSmoothing = 0;        // 600 0..5
  std::int32_t acquisitionMode = 0;       // 604 0 spectral, 1 L*a*b*
  bool acquisitionToDisk = false;         // 608
  std::string temporaryFolder;            // 609 length-prefixed, 256 bytes
  bool inkjetPreview = false;             // 865
  bool rgbToDisk = false;                 // 866 "RGB data to Disk"
  std::uint8_t acquisitionResolution = 0; // 867 1 high, 2 medium, 3 low
  std::uint8_t sizeSpeedAutomatic = 0;    // 868 0 manual, 1 automatic
  std::uint16_t virtualBlack = 0;         // 870

  // The values used when there is no settings file. Paths are made with the platform's separator.
  static SettingsRecord Defaults(const std::filesystem::path& programFolder);

  // Decodes a record image; a shorter image leaves the missing tail zero, as if the record had been zeroed
  // before reading.
  static SettingsRecord FromBytes(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> ToBytes() const;

  // "settings" in the folder: read up to 872 bytes when it exists, else the defaults.
  static SettingsRecord Load(const std::filesystem::path& programFolder);
  bool Save(const std::filesystem::path& programFolder) const;

  bool operator==(const SettingsRecord&) const = default;
};

// The five most recently closed image files, most recent first; 1280 bytes on disk.
struct RecentFiles {
  static constexpr std::size_t kCount = 5;
  static constexpr std::size_t kEntrySize = 256;
  static constexpr std::size_t kSize = kCount * kEntrySize;

  std::array<std::string, kCount> entries;

  // Puts `name` at the top: unchanged when it is already first, moved up from further down, or pushing the
  // last entry out when it is new.
  void Add(std::string_view name);

  static RecentFiles FromBytes(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> ToBytes() const;
  // A missing file leaves the list empty.
  static RecentFiles Load(const std::filesystem::path& programFolder);
  bool Save(const std::filesystem::path& programFolder) const;

  bool operator==(const RecentFiles&) const = default;
};

// Values of the settings that the running program uses, copied from the record at start-up. Out-of-range
// values in the record leave the built-in values in force.
struct RuntimeSettings {
  bool moveWhite = false;
  int colorimetricSampling = 31;
  int pixelSmoothing = 2;
  int acquisitionMode = 0;
  bool acquisitionToDisk = false;
  bool inkjetPreview = false;
  std::string temporaryFolder;

  void Apply(const SettingsRecord& record);
};

}  // namespace orv
